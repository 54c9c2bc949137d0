// Cutting one picture of the whole desktop into one picture per screen, as a
// desktop portal hands it out.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

namespace selection_overlay {

// The desktop picture covers the union of the screens' logical geometries at
// one scale, the largest screen's (smaller-scaled screens come upscaled). So
// s = picture width / union width, and each screen's region is its geometry,
// moved to the union's top-left corner, times s. Qt's devicePixelRatio is no
// guide here: compositors may round a fractional scale before Qt sees it.
// Regions come in the order of screen_geometries, clamped to the picture.
// Nothing when there is no screen, or when the picture's height disagrees
// with that scale by more than a pixel (it shows another layout).
std::optional<QList<QRect>> desktop_regions(QSize picture, const QList<QRect>& screen_geometries);

} // namespace selection_overlay
