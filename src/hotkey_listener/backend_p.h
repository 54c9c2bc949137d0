// Private interface of the per-platform hotkey back ends. Free of Qt, so that
// a back end builds with nothing but its platform's own headers.
#pragma once

#include "hotkey_listener/key_combination.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace hotkey_listener {

// The name of a listener's own thread, where the platform names threads
// (at most 15 characters on Linux).
inline constexpr const char* LISTENER_THREAD_NAME = "tarnbeck-hotkey";

// Watches the keyboard of all applications for one combination and calls the
// callback, on a thread of its own, each time it is pressed. When the
// combination cannot be had, it calls the failure callback once instead, on
// the GUI thread: from start() where the platform says so at once, else when
// it does. Destroying a listener stops it and waits for its thread; after
// that no callback runs again.
class Listener {
public:
    using Callback = std::function<void()>;
    using Failure = std::function<void(Unavailable)>;

    Listener(KeyCombination combination, Callback callback, Failure failure = {})
        : combination(combination)
        , callback(std::move(callback))
        , failure(std::move(failure)) {}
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
    void fail(Unavailable why) const {
        if (failure)
            failure(why);
    }

    const KeyCombination combination;
    const Callback callback;
    const Failure failure;
};

// A listener whose callback never comes: for platforms without global
// keyboard access, and for combinations without a key.
std::unique_ptr<Listener> make_null_listener();

// The platform's own key grab: X11, Windows or macOS, whichever CMake built;
// the null listener in a build without one.
std::unique_ptr<Listener> make_native_listener(KeyCombination combination,
                                               Listener::Callback callback,
                                               Listener::Failure failure = {});

// The desktop's GlobalShortcuts portal on the session bus (Linux); the null
// listener in a build without it. It calls back on the GUI thread, and fails
// where the desktop does not offer the portal or refuses the shortcut.
std::unique_ptr<Listener> make_portal_listener(KeyCombination combination,
                                               Listener::Callback callback,
                                               Listener::Failure failure = {});

} // namespace hotkey_listener
