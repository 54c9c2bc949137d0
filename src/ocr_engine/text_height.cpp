// Measuring the text: Otsu's threshold, the ink's connected components, and
// the median height of those that look like letters.
#include "ocr_engine/text_height.h"

#include "ocr_engine/pipeline.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ocr_engine {

namespace {

// Smaller than this is a speck (dust, a dot, anti-aliasing noise), not a
// letter.
constexpr int MIN_GLYPH_HEIGHT = 3;
constexpr std::int64_t MIN_GLYPH_AREA = 4;
// Longer than this many times its thickness is a rule or an underline. An
// "l" at 24 pixels is some 8 times as tall as wide.
constexpr int RULE_ASPECT = 12;
// A straight run of ink this many text heights long is a rule, a grid
// line or the edge of a box; no letter has one.
constexpr int LONG_LINE_HEIGHTS = 3;
// A line is at most this thick, or a third of the text height.
constexpr int MIN_LINE_THICKNESS = 2;
// A component that fills less than a tenth of its box is an outline.
constexpr std::int64_t MAX_OUTLINE_FILL = 10;
// Text leaves most of its crop bare: a quarter was the most in the cases
// measured (small print cut to its ink). Past this share the picture is
// a photograph or noise, whose specks say nothing about any text.
constexpr double MAX_INK_SHARE = 0.4;
// Between the words of a line there is about one x-height; between the
// columns of a table, several.
constexpr int GAP_HEIGHTS = 3;
constexpr int MIN_GAPPED_ROWS = 3;
// Components are found near each other through a grid of this cell size.
constexpr int CELL = 32;

// A run of ink on one row, with the component it belongs to.
struct Run {
    int y;
    int first;
    int last; // inclusive
    std::size_t label;
};

std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void unite(std::vector<std::size_t>& parent, std::size_t a, std::size_t b) {
    a = find_root(parent, a);
    b = find_root(parent, b);
    if (a != b)
        parent[std::max(a, b)] = std::min(a, b);
}

// The runs of one row, each tied to the runs of the row above that it
// touches, diagonals included.
void add_row_runs(const GreyImage& image, int y, const InkLevels& ink, std::vector<Run>& runs,
                  std::size_t above_first, std::vector<std::size_t>& parent) {
    const std::uint8_t* row =
        image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
    const std::size_t row_first = runs.size();
    std::size_t above = above_first;
    for (int x = 0; x < image.width;) {
        if (!ink[row[x]]) {
            ++x;
            continue;
        }
        const int first = x;
        while (x < image.width && ink[row[x]])
            ++x;
        const Run run{y, first, x - 1, parent.size()};
        parent.push_back(run.label);
        // Runs of the row above are in order: skip those that end too far
        // left, join those that overlap [first - 1, last + 1].
        while (above < row_first && runs[above].last < first - 1)
            ++above;
        for (std::size_t a = above; a < row_first && runs[a].first <= run.last + 1; ++a)
            unite(parent, runs[a].label, run.label);
        runs.push_back(run);
    }
}

enum class Along { rows, columns };

// For every pixel, the length of the run of ink it lies in, along rows or
// columns; 0 for paper.
std::vector<int> ink_run_lengths(const GreyImage& image, const InkLevels& ink, Along direction) {
    std::vector<int> lengths(image.pixels.size(), 0);
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t height = static_cast<std::size_t>(image.height);
    const bool rows = direction == Along::rows;
    const std::size_t step = rows ? 1 : width;
    const std::size_t lanes = rows ? height : width;
    const std::size_t along = rows ? width : height;
    const std::size_t lane_stride = rows ? width : 1;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        const std::size_t base = lane * lane_stride;
        for (std::size_t k = 0; k < along;) {
            std::size_t end = k;
            while (end < along && ink[image.pixels[base + end * step]])
                ++end;
            for (std::size_t j = k; j < end; ++j)
                lengths[base + j * step] = static_cast<int>(end - k);
            k = std::max(end, k + 1);
        }
    }
    return lengths;
}

bool glyph_sized(const InkBox& box) {
    if (box.height < MIN_GLYPH_HEIGHT || box.area < MIN_GLYPH_AREA)
        return false;
    // An outline (an empty field, a box): the thinnest letters fill a
    // sixth of their box.
    if (box.area * MAX_OUTLINE_FILL < std::int64_t{box.width} * box.height)
        return false;
    const int thin = std::min(box.width, box.height);
    const int lengthy = std::max(box.width, box.height);
    return lengthy < RULE_ASPECT * thin;
}

bool encloses(const InkBox& outer, const InkBox& inner) {
    return inner.left > outer.left && inner.top > outer.top &&
           inner.left + inner.width < outer.left + outer.width &&
           inner.top + inner.height < outer.top + outer.height;
}

// Marks the boxes that enclose another of them: frames, boxes around
// buttons and fields, a table's grid. A grid of their top-left corners
// keeps it near linear for pages of small letters.
std::vector<bool> enclosing(const std::vector<InkBox>& boxes, int width, int height) {
    const int columns = width / CELL + 1;
    const int rows = height / CELL + 1;
    std::vector<std::vector<std::size_t>> cells(static_cast<std::size_t>(columns) *
                                                static_cast<std::size_t>(rows));
    const auto cell = [&](int cx, int cy) -> std::vector<std::size_t>& {
        return cells[static_cast<std::size_t>(cy) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(cx)];
    };
    for (std::size_t i = 0; i < boxes.size(); ++i)
        cell(boxes[i].left / CELL, boxes[i].top / CELL).push_back(i);
    std::vector<bool> result(boxes.size(), false);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const InkBox& outer = boxes[i];
        const int right = (outer.left + outer.width - 1) / CELL;
        const int bottom = (outer.top + outer.height - 1) / CELL;
        for (int cy = outer.top / CELL; cy <= bottom && !result[i]; ++cy)
            for (int cx = outer.left / CELL; cx <= right && !result[i]; ++cx)
                for (const std::size_t j : cell(cx, cy))
                    if (j != i && encloses(outer, boxes[j])) {
                        result[i] = true;
                        break;
                    }
    }
    return result;
}

// Whether most rows of glyphs have a wide gap in them, as the rows of a
// table or a form do (and two columns of prose).
bool rows_with_gaps(std::vector<InkBox> glyphs, int text_height) {
    const auto middle = [](const InkBox& box) { return box.top + box.height / 2; };
    std::sort(glyphs.begin(), glyphs.end(),
              [&](const InkBox& a, const InkBox& b) { return middle(a) < middle(b); });
    int rows = 0;
    int gapped = 0;
    for (std::size_t first = 0; first < glyphs.size();) {
        std::size_t end = first;
        while (end < glyphs.size() && middle(glyphs[end]) - middle(glyphs[first]) <= text_height)
            ++end;
        std::vector<std::pair<int, int>> spans; // left, right
        for (std::size_t i = first; i < end; ++i)
            spans.emplace_back(glyphs[i].left, glyphs[i].left + glyphs[i].width);
        std::sort(spans.begin(), spans.end());
        int reach = spans.front().second;
        bool gap = false;
        for (const auto& [left, right] : spans) {
            gap = gap || left - reach >= GAP_HEIGHTS * text_height;
            reach = std::max(reach, right);
        }
        if (spans.size() > 1) {
            ++rows;
            gapped += gap ? 1 : 0;
        }
        first = end;
    }
    return rows >= MIN_GAPPED_ROWS && 2 * gapped >= rows;
}

} // namespace

GreyHistogram histogram(const GreyImage& image) {
    GreyHistogram counts{};
    for (const std::uint8_t level : image.pixels)
        ++counts[level];
    return counts;
}

std::optional<std::uint8_t> otsu_threshold(const GreyHistogram& counts) {
    double total = 0;
    double weighted = 0;
    for (std::size_t level = 0; level < counts.size(); ++level) {
        total += static_cast<double>(counts[level]);
        weighted += static_cast<double>(level) * static_cast<double>(counts[level]);
    }
    double below = 0;
    double below_weighted = 0;
    double best = -1;
    std::optional<std::uint8_t> threshold;
    for (std::size_t level = 0; level + 1 < counts.size(); ++level) {
        below += static_cast<double>(counts[level]);
        below_weighted += static_cast<double>(level) * static_cast<double>(counts[level]);
        const double above = total - below;
        if (below == 0 || above == 0)
            continue;
        const double mean_gap = below_weighted / below - (weighted - below_weighted) / above;
        const double between = below * above * mean_gap * mean_gap;
        if (between > best) {
            best = between;
            threshold = static_cast<std::uint8_t>(level);
        }
    }
    return threshold;
}

std::uint8_t most_frequent_level(const GreyHistogram& counts) {
    const auto most = std::max_element(counts.rbegin(), counts.rend());
    if (*most == 0)
        return 255;
    // Searched from white down, so a tie goes to the lighter level.
    return static_cast<std::uint8_t>(counts.rend() - most - 1);
}

std::optional<InkLevels> ink_levels(const GreyImage& image) {
    const GreyHistogram counts = histogram(image);
    const std::optional<std::uint8_t> threshold = otsu_threshold(counts);
    if (!threshold)
        return std::nullopt;
    const bool dark_ink = most_frequent_level(counts) > *threshold;
    InkLevels ink{};
    for (std::size_t level = 0; level < ink.size(); ++level)
        ink[level] = (level <= *threshold) == dark_ink;
    return ink;
}

std::vector<InkBox> ink_components(const GreyImage& image) {
    const std::optional<InkLevels> levels = ink_levels(image);
    if (!levels)
        return {};
    const InkLevels& ink = *levels;
    std::vector<Run> runs;
    std::vector<std::size_t> parent;
    std::size_t above_first = 0;
    for (int y = 0; y < image.height; ++y) {
        const std::size_t row_first = runs.size();
        add_row_runs(image, y, ink, runs, above_first, parent);
        above_first = row_first;
    }
    std::vector<std::size_t> component(parent.size(), SIZE_MAX);
    std::vector<InkBox> boxes;
    std::vector<int> rights;
    std::vector<int> bottoms;
    for (const Run& run : runs) {
        const std::size_t root = find_root(parent, run.label);
        if (component[root] == SIZE_MAX) {
            component[root] = boxes.size();
            boxes.push_back({run.first, run.y, 0, 0, 0});
            rights.push_back(run.last);
            bottoms.push_back(run.y);
        }
        const std::size_t c = component[root];
        InkBox& box = boxes[c];
        box.left = std::min(box.left, run.first);
        box.top = std::min(box.top, run.y);
        rights[c] = std::max(rights[c], run.last);
        bottoms[c] = std::max(bottoms[c], run.y);
        box.area += run.last - run.first + 1;
    }
    for (std::size_t c = 0; c < boxes.size(); ++c) {
        boxes[c].width = rights[c] - boxes[c].left + 1;
        boxes[c].height = bottoms[c] - boxes[c].top + 1;
    }
    return boxes;
}

TextMeasure measure_text(const GreyImage& image) {
    std::vector<InkBox> boxes = ink_components(image);
    std::int64_t ink = 0;
    for (const InkBox& box : boxes)
        ink += box.area;
    if (double(ink) > MAX_INK_SHARE * double(image.pixels.size()))
        return {};
    std::erase_if(boxes, [](const InkBox& box) { return !glyph_sized(box); });
    const std::vector<bool> frames = enclosing(boxes, image.width, image.height);
    std::vector<InkBox> glyphs;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (!frames[i])
            glyphs.push_back(boxes[i]);
    if (glyphs.empty())
        return {};
    std::vector<int> heights;
    for (const InkBox& glyph : glyphs)
        heights.push_back(glyph.height);
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return {*middle, rows_with_gaps(std::move(glyphs), *middle)};
}

std::optional<int> estimate_text_height(const GreyImage& image) {
    return measure_text(image).height;
}

GreyImage without_long_lines(const GreyImage& image, int text_height) {
    const std::optional<InkLevels> levels = ink_levels(image);
    if (!levels || text_height <= 0)
        return image;
    const InkLevels& ink = *levels;
    const int longest = LONG_LINE_HEIGHTS * text_height;
    const int thickest = std::max(MIN_LINE_THICKNESS, text_height / 3);
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::vector<int> across = ink_run_lengths(image, ink, Along::rows);
    const std::vector<int> down = ink_run_lengths(image, ink, Along::columns);
    // Long one way and thin the other: a line. Long both ways is a crossing
    // of two lines, or the inside of a filled area (a selected row, a
    // button): only a crossing touches a line pixel.
    const auto thin_line = [&](std::size_t i) {
        return (across[i] >= longest && down[i] <= thickest) ||
               (down[i] >= longest && across[i] <= thickest);
    };
    std::vector<bool> line(image.pixels.size(), false);
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = thin_line(i);
    std::vector<bool> crossing(line.size(), false);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] || across[i] < longest || down[i] < longest)
            continue;
        const std::size_t x = i % width;
        crossing[i] = (x > 0 && line[i - 1]) || (x + 1 < width && line[i + 1]) ||
                      (i >= width && line[i - width]) ||
                      (i + width < line.size() && line[i + width]);
    }
    const std::uint8_t paper = most_frequent_level(histogram(image));
    GreyImage out = image;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] || crossing[i])
            out.pixels[i] = paper;
    return out;
}

std::int64_t enlarged_pixel_budget(int width, int height) {
    return std::clamp(4 * std::int64_t{width} * height, MIN_ENLARGED_PIXEL_BUDGET,
                      MAX_ENLARGED_PIXEL_BUDGET);
}

int factor_for_text_height(std::optional<int> text_height, int width, int height) {
    int factor = upscale_factor(width, height);
    if (text_height && *text_height > 0)
        factor = std::clamp(static_cast<int>(std::lround(TARGET_TEXT_HEIGHT / *text_height)), 1,
                            MAX_FACTOR);
    const auto pixels = [&](int f) { return std::int64_t{width} * f * std::int64_t{height} * f; };
    while (factor > 1 && pixels(factor) > enlarged_pixel_budget(width, height))
        --factor;
    return factor;
}

} // namespace ocr_engine
