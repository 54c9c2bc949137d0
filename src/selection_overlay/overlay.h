// Inside the selection module: the overlay window and its rounding.
#pragma once

#include "selection_overlay/session.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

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

    // The rectangle from start to current, both set.
    QRect selection() const;
    void rested();

    QPixmap pixmap;
    QPointer<SelectionSession> session;
    std::optional<QPoint> start;
    std::optional<QPoint> current;
    // Runs out when the pointer has held still for REST_INTERVAL mid-drag.
    QTimer rest_timer;
    // The crop last told as resting during this drag, while the selection
    // still gives it.
    std::optional<QRect> rested_on;
};

namespace selection_overlay::internal {

// How long the pointer holds still mid-drag before the crop under it is
// worth recognising ahead of the release. Shorter pauses happen while the
// hand is still steering; much longer ones give away the time it saves.
inline constexpr std::chrono::milliseconds REST_INTERVAL{120};

// Round to nearest, exact halves to the even neighbour, whatever the
// floating-point rounding mode.
int round_half_even(double value);

} // namespace selection_overlay::internal
