// What kind of desktop session the application runs in.
#pragma once

#include <QProcessEnvironment>
#include <QStringView>

namespace app_session {

// True on a Wayland desktop: the application on Qt's "wayland" platform, or
// on "xcb" through XWayland (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland).
// There the screen and the keyboard belong to the compositor, and only its
// portals hand them out.
bool is_wayland_session(QStringView platform_name, const QProcessEnvironment& environment);

// The same for this process.
bool is_wayland_session();

// Whether XDG_CURRENT_DESKTOP (a colon-separated list) names this desktop,
// ignoring case: "KDE", "GNOME", "sway".
bool is_desktop(const QProcessEnvironment& environment, QStringView name);

} // namespace app_session
