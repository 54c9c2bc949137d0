// On X11 any client, or a crashing window manager, can destroy our window
// under us; Qt then runs on with no window at all.
#include "main/main_p.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>
#include <xcb/xcb.h>

namespace app_main {

namespace {

// Silent unless asked for (QT_LOGGING_RULES="tarnbeck.window=true").
Q_LOGGING_CATEGORY(window_log, "tarnbeck.window", QtWarningMsg)

class WindowGoneFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit WindowGoneFilter(QWidget& window)
        : QObject(&window)
        , window(&window)
        , id(xcb_window_t(window.winId())) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowGoneFilter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    WindowGoneFilter(const WindowGoneFilter&) = delete;
    WindowGoneFilter& operator=(const WindowGoneFilter&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY ||
            reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window != id)
            return false;
        // A native window Qt itself let go of, or replaced, is no loss.
        if (!window || xcb_window_t(window->internalWinId()) != id)
            return false;
        qCInfo(window_log) << "the window was destroyed from outside; ending as after a close";
        // Outside Qt's own handling of the event: the close handler runs as
        // after the user's close, then the program ends.
        QMetaObject::invokeMethod(
            this,
            [target = window] {
                if (target)
                    target->close();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> window;
    const xcb_window_t id;
};

} // namespace

void quit_when_destroyed_from_outside(QWidget& window) {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        new WindowGoneFilter(window); // owned by the window
}

} // namespace app_main
