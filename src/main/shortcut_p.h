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
inline const Accelerator OUR_KEY{true, true, false, false, QStringLiteral("s")};

// The single-quoted strings of a value as gsettings prints it
// ("['<Super>a', '<Alt>b']", "'x'", "@as []").
QStringList quoted_strings(QStringView printed);

// Qt's key code of Ctrl+Shift+S, as KDE's shortcut service takes it.
inline constexpr int KDE_KEY = 0x04000000 | 0x02000000 | 0x53;

// One per desktop, in its own file.
Told bind_gnome(const QString& command);
Told bind_kde(const QString& command);

} // namespace app_main::shortcut
