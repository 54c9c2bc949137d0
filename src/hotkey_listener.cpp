#include "hotkey_listener.h"

#include <utility>

// Placeholder until the hotkey lands.
GlobalHotkey::GlobalHotkey(QString hotkey_str)
    : hotkey_str(std::move(hotkey_str)) {}

void GlobalHotkey::start() {}

void GlobalHotkey::stop() {}
