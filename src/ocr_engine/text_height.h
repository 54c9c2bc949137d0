// How big the text in a crop is, and the enlargement that follows from it.
// Tesseract reads best when a lower-case letter is some 28 pixels high; the
// crop's own size says little about that (a small crop of big text, a large
// crop of small print).
#pragma once

#include "ocr_engine/grey_image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ocr_engine {

// The x-height, in enlarged pixels, that the factor aims at.
inline constexpr double TARGET_TEXT_HEIGHT = 28.0;
inline constexpr int MAX_FACTOR = 4;
// The most pixels an enlarged image may have; the factor is lowered to stay
// within it. The one place to change the size budget: four times the
// crop's own pixels (twice its size), at least 6 and at most 40 million.
// On rendered 1600 x 900 and 3840 x 2160 pages of 11 to 16-pixel text
// (bench_pages --budget, read in parts), twice the size took the error rate
// from 0.1-0.24 % to 0-0.04 %; three and four times brought nothing more or
// lost a little, and took up to half as long again. Small crops keep the
// factor their text asks for up to the floor (760 x 120 at four times is
// 1.5 million); a 3840 x 2160 screen at twice its size is 33 million.
inline constexpr std::int64_t MIN_ENLARGED_PIXEL_BUDGET = 6'000'000;
inline constexpr std::int64_t MAX_ENLARGED_PIXEL_BUDGET = 40'000'000;
std::int64_t enlarged_pixel_budget(int width, int height);

using GreyHistogram = std::array<std::size_t, 256>;
GreyHistogram histogram(const GreyImage& image);

// Otsu's threshold: levels up to it are one class, above it the other.
// Nullopt when the image has a single level.
std::optional<std::uint8_t> otsu_threshold(const GreyHistogram& counts);

// The grey level most pixels have: the background of a screen crop.
// White for an empty image.
std::uint8_t most_frequent_level(const GreyHistogram& counts);

// Which grey levels are ink: those on the other side of Otsu's threshold
// from the most frequent level, which holds for dark text on light and
// light text on dark alike. Nullopt for an image of one level.
using InkLevels = std::array<bool, 256>;
std::optional<InkLevels> ink_levels(const GreyImage& image);

// A component of ink, as the text-height estimate sees it.
struct InkBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::int64_t area = 0; // ink pixels
};

// The connected (8-neighbour) components of the ink.
std::vector<InkBox> ink_components(const GreyImage& image);

// What the glyphs of a crop say before any reading.
struct TextMeasure {
    // The median height of the glyph-like components, roughly the
    // x-height; nullopt when there are none.
    std::optional<int> height;
    // Most rows of glyphs have a gap of several x-heights: a table, a form,
    // columns. Tesseract may well read it column by column.
    bool gapped_rows = false;
};
TextMeasure measure_text(const GreyImage& image);

// The median height of the glyph-like components, roughly the x-height:
// specks, thin rules and frames (components that enclose others) are left
// out. Nullopt when nothing glyph-like is found, or when ink covers so
// much of the image that it cannot be text.
std::optional<int> estimate_text_height(const GreyImage& image);

// The image with its long straight lines of ink (rules, grid lines, the
// edges of fields and frames) painted over in the most frequent level:
// Tesseract reads them as "|" and "_", or lets them split a table apart.
GreyImage without_long_lines(const GreyImage& image, int text_height);

// round(TARGET_TEXT_HEIGHT / text height) between 1 and MAX_FACTOR, or the
// crop-size rule when the height is unknown; then lowered until the
// enlarged image fits enlarged_pixel_budget.
int factor_for_text_height(std::optional<int> text_height, int width, int height);

} // namespace ocr_engine
