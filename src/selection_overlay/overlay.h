// Inside the selection module: the overlay window and its rounding.
#pragma once

#include "selection_overlay/crop.h"
#include "selection_overlay/session.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <chrono>

class QScreen;

// The window that covers one screen while a session runs.
class ScreenOverlay : public QWidget {
    Q_OBJECT
public:
    ScreenOverlay(QScreen* screen, const QPixmap& pixmap, SelectionSession* session);
    ~ScreenOverlay() override;

    // Maps a rectangle in this overlay's logical coordinates to pixels of
    // pixmap, clamped to it.
    QRect physical_rect(const QRect& logical_rect) const;

    // What this overlay covers, in desktop coordinates (session.h).
    QRect desktop_rect() const;
    // A rectangle in this overlay's logical coordinates, in desktop coordinates.
    QRect to_desktop(const QRect& logical_rect) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class SelectionSession;

    // Covers the screen: by geometry on X11, Windows and macOS, full screen on
    // that output on Wayland.
    void place_on(QScreen* screen);

    // The session closes its overlays itself and needs no word back.
    void detach() { session = nullptr; }

    // Where on the desktop the pointer of this event is, also when the drag
    // has left this overlay for another screen: the platform reports such
    // positions from this window's corner at this window's scale.
    QPoint desktop_position(const QMouseEvent& event) const;
    // The frozen image under `area` (local logical coordinates), as the
    // whole pixmap is drawn over the whole overlay.
    QRectF pixmap_area(const QRectF& area) const;

    QPixmap pixmap;
    QPointer<SelectionSession> session;
    // The top left corner of the screen it covers, in desktop coordinates,
    // and desktop units per logical pixel.
    QPoint desktop_origin;
    double desktop_scale = 1.0;
    // A left-button drag began here; its moves and release come here too,
    // wherever the pointer goes.
    bool dragging = false;
};

namespace selection_overlay::internal {

// How long the pointer holds still mid-drag before the crop under it is
// worth recognising ahead of the release. Shorter pauses happen while the
// hand is still steering; much longer ones give away the time it saves.
inline constexpr std::chrono::milliseconds REST_INTERVAL{120};

} // namespace selection_overlay::internal
