// Freezing every screen and letting the user drag a rectangle over it.
#pragma once

#include "selection_overlay/crop.h"
#include "selection_overlay/grabber.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <memory>
#include <optional>

namespace selection_overlay {

// The banner at the top of every overlay.
inline constexpr QStringView HINT_TEXT =
    u"Drag to select the text to read \u2014 press Esc to cancel";

} // namespace selection_overlay

class ScreenOverlay;

// One attempt at marking a rectangle on the monitors: a drag may run from one
// monitor onto others, and the rectangle is then cut from each one's frozen
// image and put together (crop.h). Connect both signals,
// call start() once, then wait: exactly one of captured() or cancelled()
// follows, after every overlay has been closed.
//
// The signals are emitted from inside the session's own input handling, so a
// receiver that lets go of the session must use deleteLater(), never delete.
// Destroying a session that is still selecting, or still waiting for its
// screen images, closes its overlays silently.
class SelectionSession : public QObject {
    Q_OBJECT
public:
    explicit SelectionSession(std::unique_ptr<selection_overlay::ScreenGrabber> grabber =
                                  selection_overlay::make_screen_grabber());
    ~SelectionSession() override;
    SelectionSession(const SelectionSession&) = delete;
    SelectionSession& operator=(const SelectionSession&) = delete;

    // Asks the grabber for every screen's image; the overlays cover the
    // screens once it answers, which may be after start() has returned. A
    // failed grab, or no screen at all, ends the session as cancelled once
    // control is back in the event loop. Later calls do nothing.
    void start();
    // Ends the session with the selection logical_rect, normalized and in
    // that overlay's logical coordinates; it may reach onto other screens.
    void finish(ScreenOverlay* overlay, const QRect& logical_rect);
    void cancel();

    // Why the screens could not be frozen (the grabber's message), once the
    // session has ended for it; empty when the user cancelled.
    QString failure() const { return failure_message; }

Q_SIGNALS:
    void captured(const QImage& image);
    void cancelled();
    // The pointer rests mid-drag on a selection whose release would deliver
    // exactly this crop; told once per crop while it stays the same.
    void resting(const QImage& crop);
    // The selection no longer gives the crop last told by resting().
    void selection_changed();

private:
    friend class ScreenOverlay;

    // The drag, from the press to the latest move, in desktop coordinates:
    // the units the pointer moves in over all monitors. Where Qt scales the
    // platform's pixels itself (X11, Windows), those pixels, since Qt's own
    // screen geometries keep each screen's native corner and leave gaps
    // between scaled screens. Elsewhere (Wayland, macOS, offscreen) Qt's
    // logical pixels, which the platform lays out edge to edge.
    struct Drag {
        QPoint start;
        QPoint current;
    };

    // Called by the overlay where a left-button drag goes on, with desktop
    // positions.
    void press(const QPoint& at);
    void drag_to(const QPoint& at);
    void release();
    // The rectangle the drag spans, both corners included, while it goes on.
    std::optional<QRect> selection() const;
    void repaint_overlays(const QRect& before, const QRect& now);
    void rested();

    QList<selection_overlay::FrozenScreen> frozen_screens() const;
    // What a release of this desktop rectangle cuts, or nullopt when it is
    // too small to deliver.
    std::optional<selection_overlay::CropPlan> plan_for(const QRect& desktop_rect) const;
    void finish_at(const QRect& desktop_rect);
    void show_overlays(const QList<selection_overlay::ScreenGrab>& grabs);
    void fail(const QString& message);
    void close_all();
    // An overlay went away without the session closing it (window system
    // close, or destroyed): the attempt cannot go on.
    void overlay_lost(ScreenOverlay* overlay);

    std::unique_ptr<selection_overlay::ScreenGrabber> grabber;
    QList<QPointer<ScreenOverlay>> overlays;
    // The overlay holding the keyboard grab, while one does.
    QPointer<ScreenOverlay> keyboard_holder;
    QString failure_message;
    std::optional<Drag> drag;
    // Runs out when the pointer has held still for REST_INTERVAL mid-drag.
    QTimer rest_timer;
    // The crop last told as resting during this drag, while the selection
    // still gives it.
    std::optional<selection_overlay::CropPlan> rested_on;
    bool started = false;
    bool done = false;
};
