// Inside the selection module: the overlay window and its rounding.
#pragma once

#include "selection_overlay.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>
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

    QPixmap pixmap;
    QPointer<SelectionSession> session;
    std::optional<QPoint> start;
    std::optional<QPoint> current;
};

namespace selection_overlay::internal {

// Round to nearest, exact halves to the even neighbour, whatever the
// floating-point rounding mode.
int round_half_even(double value);

} // namespace selection_overlay::internal
