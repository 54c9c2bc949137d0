// Test hooks of the hotkey listener; not for the application.
#pragma once

#include "hotkey_listener/backend_p.h"
#include "hotkey_listener/listener.h"

#include <string_view>

namespace hotkey_listener::internal {

// Whether the listener is the one that never calls back.
bool is_null_listener(const Listener& listener);

// Where the listener comes from.
enum class Backend {
    none,   // nobody at a keyboard (offscreen), or no way to watch it
    native, // the platform's own key grab
    portal, // the desktop's GlobalShortcuts portal
};

// The one place that picks the back end: headless platforms get none, a
// Wayland session (the app on Wayland or XWayland) the portal, every other
// session the platform's own grab.
Backend choose_backend(std::string_view platform_name, bool wayland_session);

} // namespace hotkey_listener::internal

// Lets tests see whether a GlobalHotkey holds a listener, and which.
class GlobalHotkeyTestAccess {
public:
    static const hotkey_listener::Listener* listener(const GlobalHotkey& hotkey) {
        return hotkey.listener.get();
    }
};
