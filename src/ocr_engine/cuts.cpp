// The page as a tree: a region is a stack of blocks separated by blank rows;
// a block whose lines share a gutter is a row of columns, each a region of
// its own. Parts are runs of neighbouring children of one node, so each is
// a rectangle, and reading them in order is reading the tree in order.
#include "ocr_engine/cuts.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace ocr_engine {

namespace {

struct Span {
    int begin = 0;
    int end = 0; // past the last
    int size() const { return end - begin; }
};

class InkMap {
public:
    explicit InkMap(const GreyImage& image)
        : width(image.width)
        , height(image.height)
        , mask(image.pixels.size()) {
        const int background = edge_median(image);
        std::transform(image.pixels.begin(), image.pixels.end(), mask.begin(),
                       [background](std::uint8_t level) {
                           return std::uint8_t{std::abs(int{level} - background) > INK_CONTRAST};
                       });
    }

    bool row_has_ink(int y, Span columns) const {
        const auto* row = mask.data() + index(columns.begin, y);
        return std::find(row, row + columns.size(), std::uint8_t{1}) != row + columns.size();
    }

    // Which of the columns hold ink in these rows.
    std::vector<bool> columns_with_ink(Span columns, Span rows) const {
        std::vector<bool> ink(static_cast<std::size_t>(columns.size()));
        for (int y = rows.begin; y < rows.end; ++y) {
            const auto* row = mask.data() + index(columns.begin, y);
            for (std::size_t x = 0; x < ink.size(); ++x)
                if (row[x])
                    ink[x] = true;
        }
        return ink;
    }

    bool at(int x, int y) const { return mask[index(x, y)] != 0; }

    const int width;
    const int height;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }

    std::vector<std::uint8_t> mask;
};

// Runs of `wanted` in the flags.
std::vector<Span> runs(const std::vector<bool>& flags, bool wanted) {
    std::vector<Span> found;
    const int size = static_cast<int>(flags.size());
    for (int i = 0; i < size;) {
        if (flags[static_cast<std::size_t>(i)] != wanted) {
            ++i;
            continue;
        }
        const int begin = i;
        while (i < size && flags[static_cast<std::size_t>(i)] == wanted)
            ++i;
        found.push_back({begin, i});
    }
    return found;
}

// Blank runs of columns at least `min_width` wide with ink on both sides.
std::vector<Span> gutters(const std::vector<bool>& ink, int min_width) {
    std::vector<Span> found;
    for (const Span& blank : runs(ink, false)) {
        const bool inside = blank.begin > 0 && blank.end < static_cast<int>(ink.size());
        if (inside && blank.size() >= min_width)
            found.push_back(blank);
    }
    return found;
}

int stroke_height_of(const InkMap& ink) {
    // Vertical runs of ink, each column: mostly letter stems, whose longer
    // ones (l, d, h, capitals) are about the letters' height. Row by row,
    // with a run under way for every column.
    constexpr int LONGEST = 256;
    std::array<std::int64_t, LONGEST + 1> counts{};
    std::int64_t total = 0;
    std::vector<int> run(static_cast<std::size_t>(ink.width));
    const auto close = [&](int& length) {
        if (length >= 2 && length <= LONGEST) {
            ++counts[static_cast<std::size_t>(length)];
            ++total;
        }
        length = 0;
    };
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            int& length = run[static_cast<std::size_t>(x)];
            if (ink.at(x, y))
                ++length;
            else if (length > 0)
                close(length);
        }
    for (int& length : run)
        close(length);
    if (total == 0)
        return 0;
    std::int64_t seen = 0;
    for (int length = 0; length <= LONGEST; ++length) {
        seen += counts[static_cast<std::size_t>(length)];
        if (seen * 5 >= total * 4) // the 80th percentile
            return length;
    }
    return LONGEST;
}

struct Node {
    QRect rect;
    std::int64_t cost = 0;
    bool side_by_side = false;  // children are columns, else stacked
    std::vector<Node> children; // none: a leaf, read as one
    std::vector<int> gaps;      // stacked: blank rows between children
};

// What the tree is built with, from the page as a whole.
struct Scale {
    int min_gutter;
    int min_line;
};

constexpr int MAX_DEPTH = 8;

class Builder {
public:
    Builder(const InkMap& ink, Scale scale)
        : ink(ink)
        , scale(scale) {}

    Node region(const QRect& rect, int depth) const;

    // Every gap between two lines in a stack, for the usual line gap.
    mutable std::vector<int> line_gaps;

    struct Band {
        Span rows;
        std::vector<bool> columns; // with ink
    };

private:
    std::vector<Band> bands(const QRect& rect) const;
    Node block(const QRect& rect, const std::vector<Band>& lines, int depth) const;

    const InkMap& ink;
    const Scale scale;
};

Span x_span(const QRect& rect) {
    return {rect.left(), rect.right() + 1};
}

// Runs of rows with ink, where a run lower than a line (the dot of an i
// on a line of its own, an underline) goes with its nearer neighbour.
std::vector<Builder::Band> Builder::bands(const QRect& rect) const {
    const Span columns = x_span(rect);
    std::vector<bool> rows(static_cast<std::size_t>(rect.height()));
    for (int y = 0; y < rect.height(); ++y)
        rows[static_cast<std::size_t>(y)] = ink.row_has_ink(rect.top() + y, columns);
    std::vector<Span> spans = runs(rows, true);
    for (Span& span : spans) {
        span.begin += rect.top();
        span.end += rect.top();
    }
    for (bool merged = true; merged && spans.size() > 1;) {
        merged = false;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (spans[i].size() >= scale.min_line)
                continue;
            const int above = i > 0 ? spans[i].begin - spans[i - 1].end : INT32_MAX;
            const int below = i + 1 < spans.size() ? spans[i + 1].begin - spans[i].end : INT32_MAX;
            const std::size_t other = above <= below ? i - 1 : i + 1;
            const std::size_t first = std::min(i, other);
            spans[first] = {spans[first].begin, spans[first + 1].end};
            spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(first) + 1);
            merged = true;
            break;
        }
    }
    std::vector<Band> found;
    for (const Span& span : spans)
        found.push_back({span, ink.columns_with_ink(columns, span)});
    return found;
}

std::vector<bool> united(std::vector<bool> a, const std::vector<bool>& b) {
    for (std::size_t x = 0; x < a.size(); ++x)
        a[x] = a[x] || b[x];
    return a;
}

std::int64_t line_cost(const Builder::Band& band) {
    const std::vector<Span> inked = runs(band.columns, true);
    const int width = inked.empty() ? 0 : inked.back().end - inked.front().begin;
    return std::int64_t{band.rows.size()} * width;
}

// Lines that share a gutter: columns side by side, each read as a region;
// a single line without one is a leaf.
Node Builder::block(const QRect& rect, const std::vector<Band>& lines, int depth) const {
    Node node;
    node.rect = rect;
    std::vector<bool> columns = lines.front().columns;
    for (const Band& line : lines)
        columns = united(std::move(columns), line.columns);
    const std::vector<Span> between = gutters(columns, scale.min_gutter);
    if (between.empty() || depth >= MAX_DEPTH) {
        for (const Band& line : lines)
            node.cost += line_cost(line);
        return node;
    }
    node.side_by_side = true;
    int left = rect.left();
    for (std::size_t i = 0; i <= between.size(); ++i) {
        const int right = i < between.size() ? rect.left() + (between[i].begin + between[i].end) / 2
                                             : rect.right() + 1;
        node.children.push_back(
            region(QRect(left, rect.top(), right - left, rect.height()), depth + 1));
        node.cost += node.children.back().cost;
        left = right;
    }
    return node;
}

Node Builder::region(const QRect& rect, int depth) const {
    const std::vector<Band> lines = bands(rect);
    if (lines.empty())
        return Node{rect, 0, false, {}, {}};
    // Neighbouring lines form one block while their ink together leaves
    // a gutter open: lines of columns, and a line within one column's width.
    std::vector<std::vector<Band>> blocks{{lines.front()}};
    std::vector<bool> block_columns = lines.front().columns;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<bool> joined = united(block_columns, lines[i].columns);
        if (!gutters(joined, scale.min_gutter).empty()) {
            blocks.back().push_back(lines[i]);
            block_columns = std::move(joined);
        } else {
            blocks.push_back({lines[i]});
            block_columns = lines[i].columns;
        }
    }
    // Each block takes the blank rows around it up to the middle of the gap.
    Node stack;
    stack.rect = rect;
    int top = rect.top();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        int bottom = rect.bottom() + 1;
        if (i + 1 < blocks.size()) {
            const int end = blocks[i].back().rows.end;
            const int next = blocks[i + 1].front().rows.begin;
            bottom = (end + next) / 2;
            stack.gaps.push_back(next - end);
            if (blocks[i].size() == 1 && blocks[i + 1].size() == 1)
                line_gaps.push_back(next - end);
        }
        stack.children.push_back(
            block(QRect(rect.left(), top, rect.width(), bottom - top), blocks[i], depth));
        stack.cost += stack.children.back().cost;
        top = bottom;
    }
    if (stack.children.size() == 1)
        return std::move(stack.children.front());
    return stack;
}

// Children [begin, end) of a node; a leaf's piece has none.
struct Piece {
    const Node* node;
    std::size_t begin;
    std::size_t end;
    Join join;

    bool leaf() const { return node->children.empty(); }

    std::int64_t cost() const {
        if (leaf())
            return node->cost;
        std::int64_t sum = 0;
        for (std::size_t i = begin; i < end; ++i)
            sum += node->children[i].cost;
        return sum;
    }

    QRect rect() const {
        if (leaf())
            return node->rect;
        return node->children[begin].rect.united(node->children[end - 1].rect);
    }
};

Piece whole(const Node& node, Join join) {
    return {&node, 0, node.children.size(), join};
}

// A piece of one child stands for that child.
Piece resolved(Piece piece) {
    while (!piece.leaf() && piece.end - piece.begin == 1)
        piece = whole(piece.node->children[piece.begin], piece.join);
    return piece;
}

class Splitter {
public:
    Splitter(std::int64_t min_cost, int line_gap)
        : min_cost(min_cost)
        , line_gap(line_gap) {}

    // The piece in two of about equal work, at the widest gap among the
    // nearly best balanced places, or nothing when a half would be too small.
    std::optional<std::pair<Piece, Piece>> split(Piece piece) const {
        piece = resolved(piece);
        if (piece.leaf())
            return std::nullopt;
        const std::int64_t total = piece.cost();
        std::int64_t best = total;
        std::vector<std::int64_t> worst(piece.end, total);
        std::int64_t before = 0;
        for (std::size_t m = piece.begin + 1; m < piece.end; ++m) {
            before += piece.node->children[m - 1].cost;
            worst[m] = std::max(before, total - before);
            best = std::min(best, worst[m]);
        }
        if (total - best < min_cost)
            return std::nullopt;
        std::size_t at = 0;
        for (std::size_t m = piece.begin + 1; m < piece.end; ++m) {
            if (worst[m] * 10 > best * 12 || total - worst[m] < min_cost)
                continue;
            if (at == 0 || gap(piece, m) > gap(piece, at))
                at = m;
        }
        Piece first{piece.node, piece.begin, at, piece.join};
        Piece second{piece.node, at, piece.end, join_at(piece, at)};
        return std::pair{first, second};
    }

private:
    static int gap(const Piece& piece, std::size_t at) {
        return piece.node->side_by_side ? INT32_MAX : piece.node->gaps[at - 1];
    }

    // Tesseract leaves a blank line between its blocks and paragraphs.
    Join join_at(const Piece& piece, std::size_t at) const {
        const auto& children = piece.node->children;
        const bool lines = children[at - 1].children.empty() && children[at].children.empty();
        if (piece.node->side_by_side || !lines || gap(piece, at) * 2 > line_gap * 3 + 2)
            return Join::paragraph;
        return Join::line;
    }

    const std::int64_t min_cost;
    const int line_gap;
};

int median(std::vector<int> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

int stroke_height(const GreyImage& image) {
    return stroke_height_of(InkMap(image));
}

std::vector<Part> find_parts(const GreyImage& image, const CutLimits& limits) {
    const QRect all(0, 0, image.width, image.height);
    if (image.width == 0 || image.height == 0 || limits.max_parts <= 1)
        return {Part{all, Join::paragraph, 0}};
    const InkMap ink(image);
    const int letters = std::max(stroke_height_of(ink), 4);
    // Word gaps are a third of a letter's height, gutters seldom narrower
    // than two: a wide word gap in two lines of prose must not pass.
    const Scale scale{limits.layout == PageLayout::columns ? 2 * letters : INT32_MAX / 2,
                      std::max(2, letters / 2)};
    Builder builder(ink, scale);
    const Node root = builder.region(all, 0);
    const Splitter splitter(limits.min_part_cost, median(builder.line_gaps));
    std::vector<Piece> pieces{whole(root, Join::paragraph)};
    std::vector<bool> done{false};
    while (static_cast<int>(pieces.size()) < limits.max_parts) {
        std::optional<std::size_t> largest;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (!done[i] && (!largest || pieces[i].cost() > pieces[*largest].cost()))
                largest = i;
        if (!largest)
            break;
        const auto halves = splitter.split(pieces[*largest]);
        if (!halves) {
            done[*largest] = true;
            continue;
        }
        const auto at = static_cast<std::ptrdiff_t>(*largest);
        pieces[*largest] = halves->first;
        pieces.insert(pieces.begin() + at + 1, halves->second);
        done.insert(done.begin() + at + 1, false);
    }
    std::vector<Part> parts;
    for (const Piece& piece : pieces)
        parts.push_back({piece.rect(), piece.join, piece.cost()});
    return parts;
}

} // namespace ocr_engine
