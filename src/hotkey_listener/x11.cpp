// The X11 listener: a passive key grab on the root window, served by an XCB
// connection and a thread of its own. Only for real X11 sessions: XWayland
// hands keys to X clients only while one of them has the focus.
#include "hotkey_listener/backend_p.h"
#include "hotkey_listener/log_p.h"
#include "hotkey_listener/x11_repeat_p.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace hotkey_listener {

namespace {

// Keysyms this file needs (X11/keysymdef.h).
constexpr xcb_keysym_t KEYSYM_NUM_LOCK = 0xff7f;
constexpr xcb_keysym_t KEYSYM_ALT_L = 0xffe9;
constexpr xcb_keysym_t KEYSYM_SUPER_L = 0xffeb;

// The bits key_combination.h writes down without XCB's header.
static_assert(x11_modifiers({.ctrl = true}, 0, 0) == XCB_MOD_MASK_CONTROL);
static_assert(x11_modifiers({.shift = true}, 0, 0) == XCB_MOD_MASK_SHIFT);

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* p) const { xcb_key_symbols_free(p); }
};

// Every keycode that carries the keysym in the current keyboard mapping.
std::vector<xcb_keycode_t> keycodes_for(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> result;
    const XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    for (const xcb_keycode_t* code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code)
        result.push_back(*code);
    return result;
}

// The modifier mask (Mod1..Mod5) that a key such as Num Lock is mapped to, or
// fallback when the server maps it nowhere.
std::uint16_t modifier_mask_of(xcb_connection_t* connection, xcb_key_symbols_t* symbols,
                               xcb_keysym_t keysym, std::uint16_t fallback) {
    const auto keycodes = keycodes_for(symbols, keysym);
    const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping || keycodes.empty())
        return fallback;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int per_modifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < per_modifier; ++i)
            for (const xcb_keycode_t code : keycodes)
                if (codes[modifier * per_modifier + i] == code)
                    return static_cast<std::uint16_t>(1u << modifier);
    return fallback;
}

class X11Listener final : public Listener {
public:
    using Listener::Listener;
    ~X11Listener() override;

    void start() override;
    void stop() override;
    bool bound() const override { return held; }

private:
    void grab(xcb_window_t root, xcb_key_symbols_t* symbols);
    void run();
    void handle(const xcb_generic_event_t& event);

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    std::vector<xcb_keycode_t> keycodes;
    std::uint16_t modifiers = 0;    // exactly these must be held
    std::uint16_t ignored_mask = 0; // Caps Lock and Num Lock
    std::array<int, 2> wake_pipe{-1, -1};
    std::thread thread;
    KeyRepeatFilter repeats;
    bool held = false; // the plain state's grab of some keycode stands
};

X11Listener::~X11Listener() {
    stop();
    if (thread.joinable())
        thread.join();
    // The thread is gone: the connection is ours alone again.
    if (connection) {
        for (const xcb_keycode_t code : keycodes)
            xcb_ungrab_key(connection, code, root, XCB_MOD_MASK_ANY);
        // Wait until the server has dropped the grabs: a listener started right
        // after this one must not find the keys still taken.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        xcb_disconnect(connection);
    }
    for (const int fd : wake_pipe)
        if (fd >= 0)
            ::close(fd);
}

void X11Listener::start() {
    // Connected and grabbed before start returns, so no press is missed after it.
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return; // no X server: the callback never comes
    if (::pipe2(wake_pipe.data(), O_CLOEXEC) != 0)
        return;
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(
        xcb_key_symbols_alloc(connection));
    if (!symbols)
        return;
    grab(root, symbols.get());
    thread = std::thread([this] { run(); });
    // Named before start returns, so that it can be told from the helper
    // threads Qt and GLib start and end of their own accord.
    ::pthread_setname_np(thread.native_handle(), LISTENER_THREAD_NAME);
}

void X11Listener::grab(xcb_window_t root_window, xcb_key_symbols_t* symbols) {
    const std::uint16_t alt = modifier_mask_of(connection, symbols, KEYSYM_ALT_L, XCB_MOD_MASK_1);
    const std::uint16_t super =
        modifier_mask_of(connection, symbols, KEYSYM_SUPER_L, XCB_MOD_MASK_4);
    const std::uint16_t num_lock =
        modifier_mask_of(connection, symbols, KEYSYM_NUM_LOCK, XCB_MOD_MASK_2);
    modifiers = x11_modifiers(combination, alt, super);
    ignored_mask = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock);
    keycodes = keycodes_for(symbols, x11_keysym(combination));
    // A grab matches the exact modifier state, so grab once for each state of
    // the lock keys too.
    const std::array<std::uint16_t, 4> lock_states{
        0, XCB_MOD_MASK_LOCK, num_lock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock)};
    bool held = false; // with the lock keys off, on some key
    for (const xcb_keycode_t code : keycodes) {
        for (const std::uint16_t locks : lock_states) {
            // A grab already held by another client fails alone; the rest stand.
            const XcbReply<xcb_generic_error_t> error(xcb_request_check(
                connection, xcb_grab_key_checked(connection, 0, root_window,
                                                 static_cast<std::uint16_t>(modifiers | locks),
                                                 code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
            if (!error && locks == 0)
                held = true;
            if (error)
                qCInfo(log_category,
                       "the X server refused the grab of keycode %d with modifiers "
                       "0x%x (error %d): another program holds the combination",
                       int(code), unsigned(modifiers | locks), int(error->error_code));
            held = held || (!error && locks == 0);
        }
    }
    if (keycodes.empty()) {
        qCInfo(log_category, "no key of the keyboard map types the hotkey's character");
        fail(Unavailable::no_key);
    } else if (!held) {
        // Someone else's: leave them the lock-key states too.
        for (const xcb_keycode_t code : keycodes)
            xcb_ungrab_key(connection, code, root_window, XCB_MOD_MASK_ANY);
        xcb_flush(connection);
        keycodes.clear();
        fail(Unavailable::taken);
    }
}

void X11Listener::stop() {
    if (wake_pipe[1] < 0)
        return;
    const char byte = 0;
    // A full pipe already wakes the thread, so a failed write needs no retry.
    [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
}

void X11Listener::run() {
    std::array<pollfd, 2> fds{pollfd{xcb_get_file_descriptor(connection), POLLIN, 0},
                              pollfd{wake_pipe[0], POLLIN, 0}};
    while (true) {
        while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)})
            handle(*event);
        if (xcb_connection_has_error(connection))
            return;
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
    }
}

void X11Listener::handle(const xcb_generic_event_t& event) {
    const auto type = event.response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return;
    // Press and release share one layout.
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    const bool ours = std::find(keycodes.begin(), keycodes.end(), key.detail) != keycodes.end();
    if (!ours) {
        repeats.on_other_event();
        return;
    }
    if (type == XCB_KEY_RELEASE) {
        repeats.on_release(key.detail, key.time);
        return;
    }
    const bool fresh = repeats.on_press(key.detail, key.time);
    // Extra modifiers make a different combination, one this grab never asked for.
    if (fresh && (key.state & ~ignored_mask & 0xFF) == modifiers)
        callback();
}

} // namespace

std::unique_ptr<Listener> make_native_listener(KeyCombination combination,
                                               Listener::Callback callback,
                                               Listener::Failure failure) {
    return std::make_unique<X11Listener>(combination, std::move(callback), std::move(failure));
}

} // namespace hotkey_listener
