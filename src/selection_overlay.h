// Freezing every screen and letting the user drag a rectangle over it.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringView>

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
// Destroying a session that is still selecting closes its overlays silently.
class SelectionSession : public QObject {
    Q_OBJECT
public:
    SelectionSession();
    ~SelectionSession() override;
    SelectionSession(const SelectionSession&) = delete;
    SelectionSession& operator=(const SelectionSession&) = delete;

    // Grabs every screen, then covers each with an overlay. With no screen at
    // all the session ends as cancelled once control is back in the event loop.
    void start();
    // Called by an overlay when a drag ends; logical_rect is normalized and in
    // that overlay's logical coordinates.
    void finish(ScreenOverlay* overlay, const QRect& logical_rect);
    void cancel();

Q_SIGNALS:
    void captured(const QImage& image);
    void cancelled();

private:
    friend class ScreenOverlay;

    void close_all();
    // An overlay went away without the session closing it (window system
    // close, or destroyed): the attempt cannot go on.
    void overlay_lost(ScreenOverlay* overlay);

    QList<QPointer<ScreenOverlay>> overlays;
    bool done = false;
};
