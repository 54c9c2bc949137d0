// Freezing every screen and letting the user drag a rectangle over it.
#pragma once

#include "selection_overlay/grabber.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

namespace selection_overlay {

// The banner at the top of every overlay.
inline constexpr QStringView HINT_TEXT =
    u"Drag to select the text to read \u2014 press Esc to cancel";

} // namespace selection_overlay

class ScreenOverlay;

// One attempt at marking a rectangle on any monitor. Connect both signals,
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
    // Called by an overlay when a drag ends; logical_rect is normalized and in
    // that overlay's logical coordinates.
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

    // Where in the overlay's frozen image a release of this selection cuts,
    // or nullopt when it is too small to deliver.
    static std::optional<QRect> delivered_rect(const ScreenOverlay& overlay,
                                               const QRect& logical_rect);
    // The image a release of this selection delivers, or nullopt.
    static std::optional<QImage> delivered_crop(const ScreenOverlay& overlay,
                                                const QRect& logical_rect);
    void rest(const ScreenOverlay& overlay, const QRect& logical_rect);
    void moved_on();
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
    bool started = false;
    bool done = false;
};
