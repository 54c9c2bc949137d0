// Pieces of the GlobalShortcuts portal back end that tests check.
#pragma once

#include "hotkey_listener/backend_p.h"

#include <string>

namespace hotkey_listener {

// The combination as the portal's preferred_trigger writes it
// ("CTRL+SHIFT+s"): the modifiers in the order the portal uses, then the key.
std::string portal_trigger(const KeyCombination& combination);

} // namespace hotkey_listener
