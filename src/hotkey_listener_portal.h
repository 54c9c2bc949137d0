// Pieces of the GlobalShortcuts portal back end that tests check.
#pragma once

#include "hotkey_listener_backend.h"

#include <string>

namespace hotkey_listener {

// The combination in the notation of the portal's preferred_trigger
// ("CTRL+SHIFT+s"), from the XDG shortcuts specification.
std::string portal_trigger(const KeyCombination& combination);

} // namespace hotkey_listener
