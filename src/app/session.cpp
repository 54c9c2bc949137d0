/*
 * Classifies the desktop session from Qt's platform name and environment variables, which callers
 * can pass in or, for the Wayland question, have read from the running process.
 */
#include "app/session.h"

#include <QGuiApplication>

namespace app_session {

bool is_wayland_session(QStringView platform_name, const QProcessEnvironment& environment) {
    if (platform_name.startsWith(u"wayland"))
        return true;
    // Other platforms, such as "offscreen", are not Wayland whatever the environment says.
    if (platform_name != u"xcb")
        return false;
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
}

bool is_wayland_session() {
    return is_wayland_session(QGuiApplication::platformName(),
                              QProcessEnvironment::systemEnvironment());
}

bool is_desktop(const QProcessEnvironment& environment, QStringView name) {
    const QString desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // Entries are compared whole: "ubuntu:GNOME" matches "gnome", but "GNOME-Classic" does not.
    for (const QStringView desktop : QStringView(desktops).split(u':'))
        if (desktop.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace app_session
