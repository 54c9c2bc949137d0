// Commands run only when the user asks: the hotkey as a shortcut of the
// desktop's own, for desktops that hand no global key to applications, and
// clearing a stored refusal of screenshots.
#pragma once

#include "hotkey_listener/key_combination.h"

#include <QLatin1StringView>
#include <QProcessEnvironment>
#include <QString>

namespace app_main {

inline constexpr QLatin1StringView BIND_SHORTCUT_SWITCH{"--bind-shortcut"};
inline constexpr QLatin1StringView ALLOW_SCREENSHOTS_SWITCH{"--allow-screenshots"};

// What such a command tells the user, and whether it did what was asked.
struct Told {
    bool ok = false;
    QString text; // lines, each ended by a line feed
};

// Binds the key (Ctrl+Shift+S, or the user's choice) to "PROGRAM --capture"
// among the desktop's own shortcuts: a GNOME custom keybinding, a KDE
// command shortcut; on sway it prints the line to add. Changes nothing when
// the key is taken.
Told bind_shortcut(const QProcessEnvironment& environment, const QString& program,
                   const hotkey_listener::KeyCombination& key);

// Deletes the desktop permission store's screenshot entry for unsandboxed
// applications (ours), so that the desktop asks again at the next capture.
Told allow_screenshots();

} // namespace app_main
