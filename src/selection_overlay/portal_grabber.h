// The screen grab of Wayland desktops: the Screenshot portal.
#pragma once

#include "selection_overlay/grabber.h"

#include <QLatin1StringView>
#include <QString>
#include <chrono>
#include <memory>

namespace selection_overlay {

// How long the portal may take. A working portal returns from the call at
// once; its answer may wait for the user, where the desktop first asks
// whether we may take screenshots (GNOME on first use, KDE at each request).
struct PortalLimits {
    std::chrono::milliseconds call{5000};
    std::chrono::milliseconds answer{60000};
    // After we stopped waiting, how long a picture that still comes is
    // looked out for, to be removed.
    std::chrono::milliseconds late{600000};
};

// What the status line says when the portal cannot give us the screen.
inline constexpr QLatin1StringView PORTAL_MISSING_MESSAGE{
    "The screen cannot be captured on this desktop: install xdg-desktop-portal and its back end "
    "for your desktop (xdg-desktop-portal-gnome, -kde, or -wlr with -gtk)."};
// A refusal the desktop stored (GNOME keeps a Deny for good) is undone by
// --allow-screenshots.
inline constexpr QLatin1StringView PORTAL_REFUSED_MESSAGE{
    "The desktop refused to capture the screen; 'tarnbeck --allow-screenshots' allows it again."};
inline constexpr QLatin1StringView PORTAL_TIMEOUT_MESSAGE{
    "The desktop did not hand out the screen in time: check that xdg-desktop-portal and its back "
    "end for your desktop (xdg-desktop-portal-gnome, -kde, or -wlr with -gtk) are installed and "
    "running."};
inline constexpr QLatin1StringView PORTAL_PICTURE_MESSAGE{
    "The desktop's screen picture could not be read or does not match the screens."};

// The file xdg-desktop-portal-wlr writes every picture to, overwriting the
// one before in place.
inline constexpr QLatin1StringView WLR_PICTURE{"/tmp/out.png"};

// Asks org.freedesktop.portal.Screenshot on the session bus for the whole
// desktop, without asking the user, and cuts it into one grab per screen.
// Answers from the event loop, within the limits. The picture file is removed
// once read, where it came into being during the request, or where it is
// the portal's reused file (reused_picture) written during the request; so
// is one that comes too late, or after the grabber is gone.
std::unique_ptr<ScreenGrabber> make_portal_grabber(PortalLimits limits = {},
                                                   QString reused_picture = WLR_PICTURE);

} // namespace selection_overlay
