#include "app/session.h"
#include "main_window/closing_animation_p.h"

#include <QDir>
#include <QSettings>
#include <algorithm>
#include <cmath>

namespace main_window {

namespace {

// GNOME Shell's fade of a closing normal window.
constexpr std::chrono::milliseconds GNOME_CLOSING{150};
// KWin's scale effect on a closing window, at animation speed 1.
constexpr std::chrono::milliseconds KWIN_CLOSING{200};

// KDE's animation speed: 0 is instant, 1 the default, more is slower.
double kde_speed_factor(const QProcessEnvironment& environment) {
    QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.isEmpty())
        config = environment.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
    const QSettings globals(QDir(config).filePath(QStringLiteral("kdeglobals")),
                            QSettings::IniFormat);
    bool ok = false;
    const double factor =
        globals.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    // Unreadable or wild: as out of the box.
    return ok && std::isfinite(factor) ? std::clamp(factor, 0.0, 8.0) : 1.0;
}

} // namespace

std::chrono::milliseconds closing_animation(const DesktopLooks& looks) {
    if (app_session::is_desktop(looks.environment, u"GNOME"))
        return looks.animates.value_or(true) ? GNOME_CLOSING : std::chrono::milliseconds(0);
    if (app_session::is_desktop(looks.environment, u"KDE") && !looks.x11 &&
        looks.animates.value_or(true))
        return std::chrono::milliseconds(
            std::lround(double(KWIN_CLOSING.count()) * kde_speed_factor(looks.environment)));
    return std::chrono::milliseconds(0);
}

} // namespace main_window
