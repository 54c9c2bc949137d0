// The hotkey of a run: the one the user named when it can be had, else the
// default, and what the status line says about it.
#pragma once

#include "hotkey_listener/key_combination.h"

#include <QString>
#include <optional>

namespace main_window {

struct HotkeyChoice {
    hotkey_listener::KeyCombination combination = hotkey_listener::DEFAULT_HOTKEY;
    QString problem; // for the status line; empty when the request was understood
};

// The requested notation (from --hotkey or TARNBECK_HOTKEY), or the default.
HotkeyChoice choose_hotkey(const std::optional<QString>& requested);

// Why the requested notation is no hotkey, as the status line and
// --bind-shortcut say it: "Cannot use "q" as the hotkey: ...". `from` names
// where the notation came from, when that is worth saying.
QString unusable_hotkey(const QString& requested, const QString& from = {});

// The combination as the capture button shows it.
QString hotkey_text(const hotkey_listener::KeyCombination& combination);

// Whether the default takes over when a chosen combination cannot be had:
// not where the desktop has no hotkeys at all or has already said no.
bool falls_back(hotkey_listener::Unavailable why);

// What the status line says when a chosen combination cannot be had.
QString unavailable_message(const hotkey_listener::KeyCombination& chosen,
                            hotkey_listener::Unavailable why);

} // namespace main_window
