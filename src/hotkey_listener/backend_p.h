// Private interface of the per-platform hotkey back ends. Free of Qt, so that
// a back end builds with nothing but its platform's own headers.
#pragma once

#include "hotkey_listener/key_combination.h"

#include <functional>
#include <memory>
#include <utility>

namespace hotkey_listener {

// Watches the keyboard of all applications for one combination and calls the
// callback, on a thread of its own, each time it is pressed. Destroying a
// listener stops it and waits for its thread; after that the callback never
// runs again.
class Listener {
public:
    using Callback = std::function<void()>;

    Listener(KeyCombination combination, Callback callback)
        : combination(combination)
        , callback(std::move(callback)) {}
    virtual ~Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Begins watching and returns at once. Called once, on the GUI thread.
    virtual void start() = 0;
    // Ends the watching; quick, and harmless when repeated.
    virtual void stop() = 0;
    // Whether the combination is known to reach us now (asked on the GUI
    // thread): false where nothing listens, or the desktop bound no key.
    virtual bool bound() const { return true; }

protected:
    const KeyCombination combination;
    const Callback callback;
};

// A listener whose callback never comes: for platforms without global
// keyboard access, and for combinations without a key.
std::unique_ptr<Listener> make_null_listener();

// The platform's own key grab: X11, Windows or macOS, whichever CMake built;
// the null listener in a build without one.
std::unique_ptr<Listener> make_native_listener(KeyCombination combination,
                                               Listener::Callback callback);

// The desktop's GlobalShortcuts portal on the session bus (Linux); the null
// listener in a build without it. It calls back on the GUI thread, and stays
// silent where the desktop does not offer the portal or refuses the shortcut.
std::unique_ptr<Listener> make_portal_listener(KeyCombination combination,
                                               Listener::Callback callback);

} // namespace hotkey_listener
