#include "main_window/input_hold.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

namespace {

constexpr int LOOK_EVERY_MS = 100;

bool is_user_input(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

} // namespace

InputHold::InputHold() {
    connect(&timer, &QTimer::timeout, this, &InputHold::let_close_through);
    timer.start(LOOK_EVERY_MS);
}

InputHold::~InputHold() {
    timer.stop();
    for (auto& [receiver, event] : held)
        if (receiver)
            QCoreApplication::postEvent(receiver, event.release());
}

void InputHold::drop() {
    held.clear();
}

void InputHold::let_close_through() {
    // Input reaches a window first, then its widgets: taken at the window,
    // it is posted back there and finds its widget afresh.
    QCoreApplication::instance()->installEventFilter(this);
    // Input the waiting loop passed over stays queued without waking the
    // dispatcher again, so wake it for this one pass.
    if (auto* const dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
    // Installed only for the pass in let_close_through().
    if (!watched->isWindowType() || !is_user_input(event->type()))
        return false;
    held.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
    return true;
}
