// Where the main window's frame goes on the screens: the user's place is
// kept, partly past an edge included, unless the window would be lost.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace main_window {

// The top left corner for a frame whose own screen offers `home` (its
// available area) among the `screens` (every screen's available area). A
// frame that needs the whole width or height of its screen, or more, starts
// at that side's start; one that shows on no screen at all is brought wholly
// onto its own, as far as it fits; any other stays where it is.
QPoint place_on_screen(const QRect& frame, const QRect& home, const QList<QRect>& screens);

// The available area of every screen.
QList<QRect> screen_areas();

} // namespace main_window
