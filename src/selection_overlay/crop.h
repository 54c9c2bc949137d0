// Cutting a selection out of the frozen screens. A selection on one screen is
// that screen's own device pixels; one that spans screens is put together at
// one scale, the largest of the screens it touches.
#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <optional>

namespace selection_overlay {

// Selections under this many pixels wide or high, logical or device, give nothing.
inline constexpr int MIN_SELECTION = 3;

// One screen as it was frozen: where it lies on the desktop, in logical
// pixels, and its image, in device pixels.
struct FrozenScreen {
    QRect desktop;
    QPixmap pixmap;
};

// Where one screen's pixels go in the crop: `source` in that screen's pixmap,
// `target` in the crop.
struct CropPart {
    qsizetype screen = 0;
    QRect source;
    QRect target;
    friend bool operator==(const CropPart&, const CropPart&) = default;
};

struct CropPlan {
    QSize size;
    QList<CropPart> parts;
    friend bool operator==(const CropPlan&, const CropPlan&) = default;
};

// Maps a rectangle in a screen's logical pixels to pixels of its image, clamped
// to it: edges and sizes each scaled by image size / logical size and rounded
// half to even, so that one screen's crop never depends on where it lies.
QRect physical_rect(QSize logical_size, QSize pixmap_size, const QRect& logical_rect);

// What a desktop rectangle (logical pixels) cuts from the screens, or nothing
// when it is too small or touches no screen. On one screen the crop is
// physical_rect() of it, unscaled. Across screens the crop has the device
// pixels of the touched screen with the largest scale, whose part is copied
// unscaled; the other parts are resized to that scale, edge to edge, and
// what lies on no screen stays black. Screens at the same place as an
// earlier one with at least its scale (mirrors) are passed over.
std::optional<CropPlan> plan_crop(const QList<FrozenScreen>& screens, const QRect& selection);

// The crop a plan describes, a deep copy: one screen's in its grab's pixel
// format, several screens' in RGB32.
QImage cut_crop(const CropPlan& plan, const QList<FrozenScreen>& screens);

} // namespace selection_overlay

namespace selection_overlay::internal {

// Round to nearest, exact halves to the even neighbour, whatever the
// floating-point rounding mode.
int round_half_even(double value);

} // namespace selection_overlay::internal
