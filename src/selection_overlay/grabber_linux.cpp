// Linux desktops: X11 lets a client read the screen, Wayland keeps it with
// the compositor, which hands it out through the Screenshot portal. XWayland
// clients see only black there, so they need the portal too.
#include "app/session.h"
#include "selection_overlay/grabber.h"
#include "selection_overlay/portal_grabber.h"

namespace selection_overlay {

std::unique_ptr<ScreenGrabber> make_screen_grabber() {
    if (app_session::is_wayland_session())
        return make_portal_grabber();
    return make_qscreen_grabber();
}

} // namespace selection_overlay
