// The desktop shortcut commands' pieces, shared by their per-desktop files
// and seen by tests.
#pragma once

#include "main/shortcut.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace app_main::shortcut {

// The desktop families whose own shortcuts we know how to set.
enum class Desktop { gnome, kde, sway, other };

// From XDG_CURRENT_DESKTOP (a colon-separated list) and SWAYSOCK.
Desktop desktop_of(const QProcessEnvironment& environment);

// "PROGRAM --capture", the program quoted where it needs it; a form both
// sh and desktop files read.
QString capture_command(const QString& program);

// The key as GTK writes it, read back: modifiers and the key, lower case.
struct Accelerator {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    QString key;

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};
// "<Control><Shift>s", "<Primary><Shift>S", "<Shift><Ctrl>s"...; nothing for
// an empty or unreadable one.
std::optional<Accelerator> parse_accelerator(QStringView text);

// The key in each desktop's own notation: as GNOME's keybindings hold it
// ("<Control><Alt>t"), as KDE's shortcut service takes it (Qt's key code),
// as sway's bindsym reads it ("ctrl+mod1+t").
QString gnome_binding(const hotkey_listener::KeyCombination& key);
int kde_key(const hotkey_listener::KeyCombination& key);
QString sway_keys(const hotkey_listener::KeyCombination& key);

// The key as the user writes it, for what the commands say.
QString key_text(const hotkey_listener::KeyCombination& key);

// The single-quoted strings of a value as gsettings prints it
// ("['<Super>a', '<Alt>b']", "'x'", "@as []").
QStringList quoted_strings(QStringView printed);

// One per desktop, in its own file.
Told bind_gnome(const QString& command, const hotkey_listener::KeyCombination& key);
Told bind_kde(const QString& command, const hotkey_listener::KeyCombination& key);

} // namespace app_main::shortcut
