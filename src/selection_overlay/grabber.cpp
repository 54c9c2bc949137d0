/*
 * Grabs the screens one after another through Qt and passes them on in a single call, leaving the
 * failure callback unused.
 */
#include "selection_overlay/grabber.h"

#include <QGuiApplication>
#include <QScreen>

namespace selection_overlay {

namespace {

class QScreenGrabber final : public ScreenGrabber {
public:
    void grab(Grabbed grabbed, Failed) override {
        QList<ScreenGrab> grabs;
        for (QScreen* screen : QGuiApplication::screens())
            grabs.append({screen, screen->grabWindow(0)});
        // Nothing here touches the object after this call, so the receiver may destroy the
        // grabber.
        grabbed(std::move(grabs));
    }
};

} // namespace

std::unique_ptr<ScreenGrabber> make_qscreen_grabber() {
    return std::make_unique<QScreenGrabber>();
}

} // namespace selection_overlay
