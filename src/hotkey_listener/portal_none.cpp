// Builds for systems without desktop portals (Windows, macOS).
#include "hotkey_listener/backend_p.h"

namespace hotkey_listener {

std::unique_ptr<Listener> make_portal_listener(KeyCombination, Listener::Callback,
                                               Listener::Failure) {
    return make_null_listener();
}

} // namespace hotkey_listener
