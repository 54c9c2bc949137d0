#include "selection_overlay/keyboard_focus_p.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace selection_overlay {

namespace {

xcb_atom_t atom_named(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Ends itself after its one change of focus, or with its window.
class RefocusWhenManaged final : public QObject, public QAbstractNativeEventFilter {
public:
    RefocusWhenManaged(QWidget& window, xcb_connection_t* connection, xcb_atom_t marker)
        : QObject(&window)
        , connection(connection)
        , id(xcb_window_t(window.winId()))
        , marker(marker) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RefocusWhenManaged() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    RefocusWhenManaged(const RefocusWhenManaged&) = delete;
    RefocusWhenManaged& operator=(const RefocusWhenManaged&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (done || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->window != id || change->atom != marker)
            return false;
        // Away and back, at the server's time of the window manager's mark:
        // a focus change it now sees, made after any it made itself.
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            change->time);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, change->time);
        xcb_flush(connection);
        done = true;
        deleteLater();
        return false;
    }

private:
    xcb_connection_t* const connection;
    const xcb_window_t id;
    const xcb_atom_t marker;
    bool done = false;
};

} // namespace

void refocus_when_managed(QWidget& window) {
    auto* const x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* const connection = x11->connection();
    // What an EWMH window manager sets on a window it has taken in.
    const xcb_atom_t marker = atom_named(connection, "_NET_WM_ALLOWED_ACTIONS");
    if (marker == XCB_ATOM_NONE)
        return;
    new RefocusWhenManaged(window, connection, marker); // owned by the window
}

} // namespace selection_overlay
