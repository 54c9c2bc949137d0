/*
 * Derives one scale from the widths, rejects a picture whose height contradicts it, then maps each
 * screen's edges into picture pixels.
 */
#include "selection_overlay/desktop.h"

#include <cmath>

namespace selection_overlay {

std::optional<QList<QRect>> desktop_regions(QSize picture, const QList<QRect>& screen_geometries) {
    QRect all;
    for (const QRect& geometry : screen_geometries)
        all = all.united(geometry);
    // An empty screen list ends here too, before the division by the union's width.
    if (all.isEmpty() || picture.isEmpty())
        return std::nullopt;
    const double s = static_cast<double>(picture.width()) / all.width();
    if (std::abs(picture.height() - all.height() * s) > 1.0)
        return std::nullopt;
    const auto scaled = [s](int v) { return static_cast<int>(std::lround(v * s)); };
    const QRect whole(QPoint(0, 0), picture);
    QList<QRect> regions;
    for (const QRect& geometry : screen_geometries) {
        // Two screens 1707 wide in a 5120 wide picture share the edge 1707, scaled to 2560: one
        // region ends at 2559, the next starts at 2560.
        const QRect g = geometry.translated(-all.topLeft());
        // Edges, not sizes, are scaled, so neighbouring screens tile the picture.
        const QRect region(
            QPoint(scaled(g.left()), scaled(g.top())),
            QPoint(scaled(g.left() + g.width()) - 1, scaled(g.top() + g.height()) - 1));
        regions.append(region.intersected(whole));
    }
    return regions;
}

} // namespace selection_overlay
