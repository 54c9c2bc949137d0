// Builds for systems without a key grab of their own.
#include "hotkey_listener/backend_p.h"

namespace hotkey_listener {

std::unique_ptr<Listener> make_native_listener(KeyCombination, Listener::Callback,
                                               Listener::Failure) {
    return make_null_listener();
}

} // namespace hotkey_listener
