// The screen grab of Wayland desktops: the Screenshot portal.
#pragma once

#include "selection_overlay/grabber.h"

#include <QLatin1StringView>
#include <chrono>
#include <memory>

namespace selection_overlay {

inline constexpr std::chrono::milliseconds PORTAL_TIMEOUT{5000};

// What the status line says when the portal cannot give us the screen.
inline constexpr QLatin1StringView PORTAL_MISSING_MESSAGE{
    "The screen cannot be captured on this desktop: install xdg-desktop-portal and its back end "
    "for your desktop (xdg-desktop-portal-gnome, -kde, or -wlr with -gtk)."};
// A refusal the desktop stored (GNOME keeps a Deny for good) is undone by
// --allow-screenshots. Short: the status line shows about 90 characters.
inline constexpr QLatin1StringView PORTAL_REFUSED_MESSAGE{
    "The desktop refused to capture the screen; 'tarnbeck --allow-screenshots' allows it again."};
inline constexpr QLatin1StringView PORTAL_TIMEOUT_MESSAGE{
    "The desktop did not hand out the screen in time: check that xdg-desktop-portal and its back "
    "end for your desktop (xdg-desktop-portal-gnome, -kde, or -wlr with -gtk) are installed and "
    "running."};
inline constexpr QLatin1StringView PORTAL_PICTURE_MESSAGE{
    "The desktop's screen picture could not be read or does not match the screens."};

// Asks org.freedesktop.portal.Screenshot on the session bus for the whole
// desktop, without asking the user, and cuts it into one grab per screen.
// Answers from the event loop, within timeout; the picture file is removed
// once read, where it is ours to remove.
std::unique_ptr<ScreenGrabber>
make_portal_grabber(std::chrono::milliseconds timeout = PORTAL_TIMEOUT);

} // namespace selection_overlay
