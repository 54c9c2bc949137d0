// Where a large grey page can be cut into parts that separate Tesseract
// processes read at once, so that their texts, joined in order, read as the
// whole page would. Cuts run only through blank space: columns at gutters
// first, then bands at blank rows, never through a line of text.
#pragma once

#include "ocr_engine/pipeline.h"

#include <QRect>
#include <cstdint>
#include <vector>

namespace ocr_engine {

// How the reading that the parts stand in for orders a page.
enum class PageLayout {
    // Tesseract's own page layout (its default): columns are read one
    // after the other, so a block of columns is cut at its gutters, and
    // never across, which would interleave their lines.
    columns,
    // One column of lines, top to bottom (--psm 4 and 6): only whole rows
    // are cut.
    lines,
};

// What stands between a part's text and the one before it.
enum class Join { line, paragraph };

struct Part {
    QRect rect;        // in the image; together the parts cover its ink
    Join join;         // before this part; the first part's is paragraph
    std::int64_t cost; // pixels of its lines: a measure of Tesseract's work
};

struct CutLimits {
    int max_parts = 1;
    // A part with less work than this is not worth a process of its own.
    std::int64_t min_part_cost = 0;
    PageLayout layout = PageLayout::columns;
};

// Pixels this far from the background's grey are ink. Anti-aliased edges
// fainter than this lie beside stronger ink, so no cut passes them.
inline constexpr int INK_CONTRAST = 40;

// The parts of the image in reading order, at most limits.max_parts, at
// least one (the whole image, when it has no ink or cannot be cut).
std::vector<Part> find_parts(const GreyImage& image, const CutLimits& limits);

// The height of the image's letters in pixels, roughly: the length of the
// longer vertical strokes (l, d, h), from which gaps are judged. Zero
// without ink.
int stroke_height(const GreyImage& image);

} // namespace ocr_engine
