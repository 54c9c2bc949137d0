// Freezing the screens for a selection: a replaceable part of the session,
// because some desktops hand out screen images only asynchronously.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>

class QScreen;

namespace selection_overlay {

struct ScreenGrab {
    QScreen* screen = nullptr;
    QPixmap pixmap; // the whole screen, in device pixels
};

// Freezes every screen. grab() answers exactly once, through one of its two
// callbacks, either before it returns or later from the event loop. A
// destroyed grabber never answers.
class ScreenGrabber {
public:
    using Grabbed = std::function<void(QList<ScreenGrab> grabs)>;
    // The message is a sentence for the status line, naming what is missing.
    using Failed = std::function<void(const QString& message)>;

    ScreenGrabber() = default;
    virtual ~ScreenGrabber() = default;
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    virtual void grab(Grabbed grabbed, Failed failed) = 0;
};

// QScreen::grabWindow on every screen, in QGuiApplication::screens() order;
// answers before grab() returns.
std::unique_ptr<ScreenGrabber> make_qscreen_grabber();

// The grabber this desktop needs, chosen at run time.
std::unique_ptr<ScreenGrabber> make_screen_grabber();

} // namespace selection_overlay
