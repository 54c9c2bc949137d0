// On X11 the server unmaps the window at once, but the window manager takes
// its frame down only once it has heard of it, and a compositor may animate
// the leaving window. On Wayland the surface goes with the hide.
#include "main_window/off_screen_p.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace main_window {

namespace {

// A window manager that never says is not waited for longer than this.
constexpr std::chrono::milliseconds WITHDRAW_LIMIT{500};
constexpr std::chrono::milliseconds WITHDRAW_POLL{4};

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_connection_t* x11_connection() {
    const auto* const x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// KWin's own word for "no closing animation for this window".
constexpr char SKIP_CLOSE_ANIMATION[] = "_KDE_NET_WM_SKIP_CLOSE_ANIMATION";

// Unmapped by the server, and let go by the window manager (ICCCM: it sets
// WM_STATE to Withdrawn or removes it), which takes its frame down with it.
bool withdrawn(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wm_state) {
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free);
    if (!attributes)
        return true; // destroyed: gone as well
    if (attributes->map_state != XCB_MAP_STATE_UNMAPPED)
        return false;
    if (wm_state == XCB_ATOM_NONE)
        return true;
    const ReplyPtr<xcb_get_property_reply_t> state(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, wm_state, wm_state, 0, 1), nullptr),
        &std::free);
    if (!state || xcb_get_property_value_length(state.get()) < 4)
        return true;
    constexpr uint32_t WITHDRAWN_STATE = 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(state.get())) == WITHDRAWN_STATE;
}

// Asks again every few milliseconds until the window is withdrawn, then
// gives the compositor its frames.
class WithdrawWatch final : public QObject {
public:
    WithdrawWatch(QWindow* hidden, QObject* context, std::chrono::milliseconds animation,
                  std::function<void()> then)
        : QObject(context)
        , connection(x11_connection())
        , window(xcb_window_t(hidden->winId()))
        , wm_state(atom(connection, "WM_STATE"))
        , skip_animation(atom(connection, SKIP_CLOSE_ANIMATION))
        , wait(animation + 2 * frame_time(hidden))
        , then(std::move(then)) {
        poll.setInterval(WITHDRAW_POLL);
        connect(&poll, &QTimer::timeout, this, &WithdrawWatch::check);
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, this, &WithdrawWatch::done);
        poll.start();
        limit.start(WITHDRAW_LIMIT);
        check();
    }

private:
    void check() {
        if (withdrawn(connection, window, wm_state))
            done();
    }
    void done() {
        poll.stop();
        limit.stop();
        if (skip_animation != XCB_ATOM_NONE) // the user's own close animates again
            xcb_delete_property(connection, window, skip_animation);
        xcb_flush(connection);
        QTimer::singleShot(wait, parent(), std::move(then));
        deleteLater();
    }

    xcb_connection_t* const connection;
    const xcb_window_t window;
    const xcb_atom_t wm_state;
    const xcb_atom_t skip_animation;
    const std::chrono::milliseconds wait;
    std::function<void()> then;
    QTimer poll;
    QTimer limit;
};

} // namespace

void hide_at_once(QWindow* window) {
    xcb_connection_t* const connection = x11_connection();
    if (!connection || !window)
        return;
    const xcb_atom_t skip = atom(connection, SKIP_CLOSE_ANIMATION);
    if (skip == XCB_ATOM_NONE)
        return;
    const uint32_t yes = 1;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), skip,
                        XCB_ATOM_CARDINAL, 32, 1, &yes);
    xcb_flush(connection);
}

void when_off_screen(QWindow* hidden, QObject* context, std::chrono::milliseconds animation,
                     std::function<void()> then) {
    if (hidden && x11_connection()) {
        new WithdrawWatch(hidden, context, animation, std::move(then));
        return;
    }
    // Wayland: the surface is destroyed by the hide and the request goes out
    // as the event loop turns; the compositor then draws without it. Nothing
    // says when, so it gets four frames: mutter, just after the window moved
    // to a monitor of another scale, was seen to need more than two.
    QTimer::singleShot(animation + 4 * frame_time(hidden), context, std::move(then));
}

} // namespace main_window
