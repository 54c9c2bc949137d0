// Frozen screens chosen by the test: grabbers that answer at once, later or
// with a failure, and the overlays a session shows for them.
#pragma once

#include "selection_overlay/grabber.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>

class ScreenOverlay;

namespace fake_screens {

// Every overlay window that exists, and those of them shown now.
QList<ScreenOverlay*> all_overlays();
QList<ScreenOverlay*> visible_overlays();

// What the grabbers made here answer. Copies share one state, so the test
// keeps a copy while the session owns the grabber.
class Screens {
public:
    Screens();

    // Answers with these grabs...
    Screens& with(QList<selection_overlay::ScreenGrab> grabs);
    // ...or fails with this message.
    Screens& failing(const QString& message);
    // Holds each answer until answer() is called, as a desktop that asks
    // the user first does; false answers at once again.
    Screens& answering_later(bool later = true);
    // Runs as each grab is asked for, before it answers.
    Screens& on_grab(std::function<void()> seen);

    std::unique_ptr<selection_overlay::ScreenGrabber> grabber() const;

    int asked() const;
    // Whether a held answer waits; a destroyed grabber's never does.
    bool waiting() const;
    // Gives the held answer; false when none waits.
    bool answer();

    struct State;

private:
    std::shared_ptr<State> state;
};

// count copies of the primary screen, each frozen as this pixmap.
QList<selection_overlay::ScreenGrab> primary_screen(const QPixmap& pixmap, int count = 1);

} // namespace fake_screens
