// Windows and macOS let the application read every screen itself.
#include "selection_overlay/grabber.h"

namespace selection_overlay {

std::unique_ptr<ScreenGrabber> make_screen_grabber() {
    return make_qscreen_grabber();
}

} // namespace selection_overlay
