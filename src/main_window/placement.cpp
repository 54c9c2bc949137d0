#include "main_window/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace main_window {

namespace {

// The start of a span of `length` moved the least so that it lies within
// [first, first + room); a span longer than the room starts at first.
int clamp_start(int start, int length, int first, int room) {
    return std::clamp(start, first, std::max(first, first + room - length));
}

} // namespace

QPoint place_on_screen(const QRect& frame, const QRect& home, const QList<QRect>& screens) {
    QPoint place = frame.topLeft();
    const bool seen = std::any_of(screens.cbegin(), screens.cend(), [&frame](const QRect& screen) {
        return screen.intersects(frame);
    });
    if (!seen)
        place = {clamp_start(place.x(), frame.width(), home.left(), home.width()),
                 clamp_start(place.y(), frame.height(), home.top(), home.height())};
    // Wherever else it stood, part of such a window could never be seen.
    if (frame.width() >= home.width())
        place.setX(home.left());
    if (frame.height() >= home.height())
        place.setY(home.top());
    return place;
}

QList<QRect> screen_areas() {
    QList<QRect> areas;
    for (const QScreen* const screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

} // namespace main_window
