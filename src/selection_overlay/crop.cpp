/*
 * Turns a rectangle dragged on the desktop into one image built from the screens' own device
 * pixels. plan_crop does the geometry alone: it finds the touched screens and lists which part of
 * each pixmap lands where on the result. cut_crop then copies or paints those parts. A plan refers
 * to screens by list index, so cut_crop must get the same list that plan_crop was given.
 */
#include "selection_overlay/crop.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace selection_overlay::internal {

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Starting from floor keeps this right
// below zero too, where -0.5 gives 0; device_edges passes negative values when a selection begins
// left of or above a screen.
int round_half_even(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below + 1.0;
    if (fraction < 0.5)
        rounded = below;
    else if (fraction == 0.5)
        rounded = std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
    return static_cast<int>(rounded);
}

} // namespace selection_overlay::internal

namespace selection_overlay {

using internal::round_half_even;

namespace {

double x_scale(const FrozenScreen& screen) {
    return static_cast<double>(screen.pixmap.width()) / std::max(1, screen.desktop.width());
}

double y_scale(const FrozenScreen& screen) {
    return static_cast<double>(screen.pixmap.height()) / std::max(1, screen.desktop.height());
}

// A desktop rectangle in the screen's device pixels, unclamped. Its edges are
// scaled, not its size, so rectangles that meet on the desktop meet here too.
QRect device_edges(const FrozenScreen& screen, const QRect& desktop_rect) {
    const QPoint from = desktop_rect.topLeft() - screen.desktop.topLeft();
    // The far edge is exclusive and built from the size, because QRect's own bottomRight() lies
    // one pixel short of it. At scale 1.5, spans 1 to 2 and 2 to 3 become 2 to 3 and 3 to 4, with
    // no gap or overlap.
    const QPoint to = from + QPoint(desktop_rect.width(), desktop_rect.height());
    const QPoint top_left(round_half_even(from.x() * x_scale(screen)),
                          round_half_even(from.y() * y_scale(screen)));
    const QPoint bottom_right(round_half_even(to.x() * x_scale(screen)),
                              round_half_even(to.y() * y_scale(screen)));
    return {top_left, QSize(bottom_right.x() - top_left.x(), bottom_right.y() - top_left.y())};
}

// The screens the selection touches, in list order, each place once: of
// mirrored screens the first with the largest image.
QList<qsizetype> touched(const QList<FrozenScreen>& screens, const QRect& selection) {
    QList<qsizetype> found;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (!screens[i].desktop.intersects(selection))
            continue;
        const auto same = std::find_if(found.begin(), found.end(), [&](qsizetype j) {
            return screens[j].desktop == screens[i].desktop;
        });
        // Replacing the index in place keeps the list order, and the strict comparison keeps the
        // earlier of two equally wide mirrors.
        if (same == found.end())
            found.append(i);
        else if (screens[i].pixmap.width() > screens[*same].pixmap.width())
            *same = i;
    }
    return found;
}

bool too_small(QSize size) {
    return size.width() < MIN_SELECTION || size.height() < MIN_SELECTION;
}

std::optional<CropPlan> one_screen(const QList<FrozenScreen>& screens, qsizetype index,
                                   const QRect& selection) {
    const FrozenScreen& screen = screens[index];
    const QRect crop = physical_rect(screen.desktop.size(), screen.pixmap.size(),
                                     selection.translated(-screen.desktop.topLeft()));
    // Checked again in device pixels, since clamping to the screen may have cut the selection
    // down.
    if (too_small(crop.size()))
        return std::nullopt;
    return CropPlan{crop.size(), {{index, crop, QRect(QPoint(0, 0), crop.size())}}};
}

// The canvas spans the whole selection in the finest screen's pixels, even where it leaves that
// screen. Take a scale 1 screen at x 0 to 100 beside a scale 2 screen at 100 to 200: selecting x
// 50 to 150 gives a canvas 200 wide, with 50 source pixels stretched over 0 to 100 and 100 copied
// to 100 to 200.
std::optional<CropPlan> across_screens(const QList<FrozenScreen>& screens,
                                       const QList<qsizetype>& indices, const QRect& selection) {
    qsizetype finest = indices.first();
    for (const qsizetype i : indices)
        if (x_scale(screens[i]) > x_scale(screens[finest]))
            finest = i;
    const QRect canvas = device_edges(screens[finest], selection);
    if (too_small(canvas.size()))
        return std::nullopt;
    CropPlan plan{canvas.size(), {}};
    for (const qsizetype i : indices) {
        const QRect part = selection.intersected(screens[i].desktop);
        const QRect source = device_edges(screens[i], part)
                                 .intersected(QRect(QPoint(0, 0), screens[i].pixmap.size()));
        // The finest screen's own pixels go in one to one.
        const QRect target =
            i == finest ? source.translated(-canvas.topLeft())
                        : device_edges(screens[finest], part).translated(-canvas.topLeft());
        // At a scale below 1 a thin sliver can round to nothing, so it is dropped.
        if (!source.isEmpty() && !target.isEmpty())
            plan.parts.append({i, source, target});
    }
    if (plan.parts.isEmpty())
        return std::nullopt;
    return plan;
}

} // namespace

// Position and size are rounded separately, unlike in device_edges, so before clamping the
// result's size doesn't depend on where the selection sits. At scale 1.5, x 2 and width 3 give x 3
// and width 4, where scaled edges would give width 5.
QRect physical_rect(QSize logical_size, QSize pixmap_size, const QRect& logical_rect) {
    const double sx = static_cast<double>(pixmap_size.width()) / std::max(1, logical_size.width());
    const double sy =
        static_cast<double>(pixmap_size.height()) / std::max(1, logical_size.height());
    const QRect scaled(
        round_half_even(logical_rect.x() * sx), round_half_even(logical_rect.y() * sy),
        round_half_even(logical_rect.width() * sx), round_half_even(logical_rect.height() * sy));
    return scaled.intersected(QRect(QPoint(0, 0), pixmap_size));
}

std::optional<CropPlan> plan_crop(const QList<FrozenScreen>& screens, const QRect& selection) {
    if (too_small(selection.size()))
        return std::nullopt;
    const QList<qsizetype> indices = touched(screens, selection);
    if (indices.isEmpty())
        return std::nullopt;
    if (indices.size() == 1)
        return one_screen(screens, indices.first(), selection);
    return across_screens(screens, indices, selection);
}

QImage cut_crop(const CropPlan& plan, const QList<FrozenScreen>& screens) {
    // A single unscaled part that fills the canvas needs no painting.
    if (plan.parts.size() == 1 && plan.parts.first().target == QRect(QPoint(0, 0), plan.size) &&
        plan.parts.first().source.size() == plan.size) {
        const CropPart& part = plan.parts.first();
        return screens[part.screen].pixmap.copy(part.source).toImage();
    }
    QImage crop(plan.size, QImage::Format_RGB32);
    // Areas of the selection that no screen covers stay black.
    crop.fill(Qt::black);
    QPainter painter(&crop);
    for (const CropPart& part : plan.parts) {
        QImage piece = screens[part.screen].pixmap.copy(part.source).toImage();
        // The painter would otherwise shrink a piece by its pixel ratio, and it would no longer
        // fill its target.
        piece.setDevicePixelRatio(1.0);
        if (piece.size() != part.target.size())
            piece =
                piece.scaled(part.target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(part.target.topLeft(), piece);
    }
    return crop;
}

} // namespace selection_overlay
