// Inside the selection module: the overlay window, and the hook that lets the
// tests freeze synthetic screens instead of the real ones.
#pragma once

#include "selection_overlay.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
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

struct ScreenGrab {
    QScreen* screen = nullptr;
    QPixmap pixmap;
};
using ScreenGrabber = std::function<QList<ScreenGrab>()>;

// Every screen in QGuiApplication::screens() order, grabbed whole.
QList<ScreenGrab> grab_all_screens();

// Replaces what SelectionSession::start() freezes; an empty function restores
// grab_all_screens(). Tests set it to get frozen images of a chosen size.
void set_screen_grabber(ScreenGrabber grabber);

// Round to nearest, exact halves to the even neighbour, whatever the
// floating-point rounding mode.
int round_half_even(double value);

} // namespace selection_overlay::internal
