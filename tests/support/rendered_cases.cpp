/*
 * Draws synthetic screenshots (tables, list dialogs, forms, prose, code) with QPainter and pairs
 * each image with the text drawn on it, so that recognised text can be scored against a known
 * reference. all_cases derives font, size, theme and content from an index n by modulo arithmetic,
 * with no random numbers, so a given n makes the same choices on each run. A builder prepares its
 * reference lines and a drawing function, and render calls that function twice. The functions at
 * the end cut an image to its ink and compute an edit distance and an error rate.
 */
#include "rendered_cases.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <functional>

namespace rendered_cases {

namespace {

// theme_of picks a row by n modulo the array size, so adding or removing one changes the colours
// of cases already numbered.
const Theme LIGHT_THEMES[] = {
    {"white", QColor(0xff, 0xff, 0xff), QColor(0x1e, 0x23, 0x28), QColor(0xb0, 0xb4, 0xb8),
     QColor(0xe8, 0xeb, 0xef)},
    {"grey window", QColor(0xf0, 0xf0, 0xf0), QColor(0x00, 0x00, 0x00), QColor(0x9a, 0x9a, 0x9a),
     QColor(0xdc, 0xdc, 0xdc)},
};
const Theme DARK_THEMES[] = {
    {"dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xd4, 0xd4, 0xd4), QColor(0x50, 0x50, 0x50),
     QColor(0x2d, 0x2d, 0x30)},
    {"slate", QColor(0x28, 0x2c, 0x34), QColor(0xab, 0xb2, 0xbf), QColor(0x4b, 0x52, 0x63),
     QColor(0x21, 0x25, 0x2b)},
};
const Theme COLOURED_THEMES[] = {
    {"blue", QColor(0x1f, 0x4e, 0x79), QColor(0xff, 0xff, 0xff), QColor(0x6f, 0x9f, 0xcf),
     QColor(0x2e, 0x6d, 0xa4)},
    {"yellow note", QColor(0xff, 0xf3, 0xcd), QColor(0x85, 0x64, 0x04), QColor(0xe0, 0xc9, 0x7a),
     QColor(0xff, 0xe8, 0xa1)},
    {"green", QColor(0xe3, 0xf1, 0xdf), QColor(0x1b, 0x5e, 0x20), QColor(0x8b, 0xb8, 0x86),
     QColor(0xc8, 0xe6, 0xc9)},
    {"purple", QColor(0x3b, 0x2e, 0x58), QColor(0xe8, 0xe0, 0xff), QColor(0x6c, 0x5b, 0x94),
     QColor(0x4a, 0x3b, 0x6e)},
};

// Coloured leaves the switch and is served by the last return, which also gives the function a
// value on every path. A coloured case with n = 5 gets 5 % 4 = 1, the yellow note.
const Theme& theme_of(ThemeKind kind, int n) {
    switch (kind) {
    case ThemeKind::light:
        return LIGHT_THEMES[n % std::size(LIGHT_THEMES)];
    case ThemeKind::dark:
        return DARK_THEMES[n % std::size(DARK_THEMES)];
    case ThemeKind::coloured:
        break;
    }
    return COLOURED_THEMES[n % std::size(COLOURED_THEMES)];
}

// Light most of the time, as screens are.
ThemeKind theme_kind(int n) {
    // Light falls on even arguments, and theme_of takes n % 2 for light. A case that passes its
    // own n here is therefore white when light, while one that passes n + 1 is light for odd n and
    // gets the grey window.
    constexpr ThemeKind ORDER[] = {ThemeKind::light,    ThemeKind::dark,  ThemeKind::light,
                                   ThemeKind::coloured, ThemeKind::light, ThemeKind::dark};
    return ORDER[n % std::size(ORDER)];
}

// The three family lists have three entries each, and all_cases indexes them with a plain n % 3,
// so they must not get shorter. Qt substitutes another font for a family that is not installed.
const char* const SANS[] = {"DejaVu Sans", "Liberation Sans", "Nimbus Sans"};
const char* const SERIF[] = {"Liberation Serif", "DejaVu Serif", "P052"};
const char* const MONO[] = {"DejaVu Sans Mono", "Liberation Mono", "Nimbus Mono PS"};

// Sized in pixels, so the screen's DPI does not change the layout. The builders also read
// pixelSize() for their spacing, and that is -1 for a font sized in points.
QFont font(const char* family, int pixel_size) {
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixel_size);
    return f;
}

const char* const PROSE[] = {
    "The committee met on Tuesday to review the budget for the coming year.",
    "Please return the signed forms before Friday afternoon.",
    "Quarterly figures show steady growth in every region we serve.",
    "Join us at 9:30 in Room 204 for the design review of the new plant.",
    "Typical yields were higher than expected, just as Joyce predicted.",
    "A short walk from the station, the library opens early on weekdays.",
    "Most of the delay came from the supplier, who shipped the wrong parts twice.",
    "Our new policy applies to every order placed after the first of March.",
    "The river rose quickly after three days of heavy rain in the hills.",
    "She kept careful notes of each experiment, with the date and the weather.",
    "When the power failed, the backup generator started within seconds.",
    "Several readers wrote in to ask where the photographs were taken.",
    "The museum will close for repairs from June until the end of August.",
    "Bring a warm coat, since the evenings near the coast can be cold.",
    "Each team presents its results to the board at the end of the month.",
    "Fresh bread is baked every morning and sold out by noon most days.",
};

// Steps of 5 and 3 share no factor with the 16 sentences, so neighbouring n start at different
// places and up to 16 sentences come without a repeat. With n = 2 and three sentences the indices
// are 10, 13 and 0.
QString prose(int n, int sentences) {
    QStringList out;
    for (int i = 0; i < sentences; ++i)
        out << QString::fromLatin1(PROSE[(n * 5 + i * 3) % std::size(PROSE)]);
    return out.join(u' ');
}

// Greedy wrapping: a line takes words until the next one would pass the width. The whole candidate
// line is measured, so the spaces count too. Empty text gives an empty list.
QStringList wrap(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        // The check for an empty line lets a word wider than the column stand on a line of its own
        // instead of pushing out an empty line before it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// A canvas that grows to what is drawn on it: the drawing runs twice, once
// to measure and once to paint.
using Drawing = std::function<QRect(QPainter*)>;

// The drawing must return the same rectangle with and without a painter, since the image is sized
// from the first call. An extent of 200 by 60 with a margin of 8 gives 216 by 76. Whatever is
// painted outside the extent lands in the margin and is clipped at the image's edge.
QImage render(const Theme& theme, int margin, const Drawing& draw) {
    const QRect extent = draw(nullptr);
    QImage image(extent.width() + 2 * margin, extent.height() + 2 * margin, QImage::Format_RGB32);
    image.fill(theme.paper);
    QPainter painter(&image);
    // Moves the extent's top left corner to (margin, margin), so a drawing need not start at the
    // origin.
    painter.translate(margin - extent.left(), margin - extent.top());
    draw(&painter);
    return image;
}

// The image cut to its ink, with `margin` pixels of paper left around.
QImage cut_to_ink(const QImage& image, QColor paper, int margin) {
    // Starts as a null rectangle, which a union ignores, so the first ink pixel alone sets the
    // bounds.
    QRect ink;
    // The comparison is exact, so the faintest antialiased edge counts as ink. It reads the pixels
    // as 32-bit values with full alpha, which holds for the RGB32 images render makes.
    const QRgb plain = paper.rgb();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != plain)
                ink |= QRect(x, y, 1, 1);
    }
    // The margin must not exceed the paper around the ink: QImage::copy fills what lies beyond the
    // source with zero, which is black in RGB32.
    return image.copy(ink.adjusted(-margin, -margin, margin, margin));
}

// The second coordinate is the baseline, not the top of the text, so callers add the font's
// ascent. A null painter means the measuring run and draws nothing, which lets draw_lines call
// this in both runs.
void text_at(QPainter* painter, const QFont& f, QColor ink, int x, int baseline,
             const QString& text) {
    if (!painter)
        return;
    painter->setFont(f);
    painter->setPen(ink);
    painter->drawText(x, baseline, text);
}

// ---- tables ----

struct Column {
    const char* header;
    // Needs eight entries, because table takes the cell for a row with % 8 whatever the length
    // here. A ninth row would repeat the first.
    std::vector<const char*> cells;
    // Sets the data cells flush right; the header stays flush left.
    bool numeric;
};

// The order here is the order from left to right in a table, because the chosen columns are sorted
// by their address in this array.
const Column COLUMNS[] = {
    {"Name", {"Anna", "Bruno", "Chen", "Dara", "Elif", "Farid", "Greta", "Hugo"}, false},
    {"City", {"Leeds", "Porto", "Dublin", "Bergen", "Lyon", "Turin", "Graz", "Malmo"}, false},
    {"Qty", {"12", "348", "7", "1,204", "56", "90", "415", "23"}, true},
    {"Price", {"$4.99", "$12.50", "$7.25", "$130.00", "$0.89", "$19.95", "$3.10", "$64.00"}, true},
    {"Date",
     {"2024-03-18", "2024-04-02", "2023-11-27", "2024-01-09", "2024-02-14", "2023-12-31",
      "2024-05-06", "2024-06-21"},
     false},
    {"Status",
     {"Active", "Pending", "Closed", "Shipped", "Active", "Returned", "Pending", "Closed"},
     false},
    {"Code",
     {"A-1042", "B-2210", "C-0315", "D-7781", "E-4096", "F-1200", "G-5523", "H-0007"},
     false},
    {"Share", {"12%", "8%", "31%", "4%", "19%", "7%", "11%", "8%"}, true},
};

// With everything off a table is bare text on paper, and only the gaps tell its columns apart.
struct TableStyle {
    bool grid = false;
    bool header_bar = false;
    bool stripes = false;
    bool selected_row = false;
    bool icons = false;
    bool frame = false;
};

// A table of `rows` rows under a header, columns chosen from COLUMNS.
Case table(const QString& kind, int n, int columns, int rows, const TableStyle& style,
           const QFont& f, ThemeKind theme_kind_, int margin) {
    const Theme& theme = theme_of(theme_kind_, n);
    std::vector<const Column*> chosen;
    // A step of 3 shares no factor with the eight columns, so up to eight picks are distinct. With
    // n = 6 and five columns the indices are 6, 1, 4, 7 and 2, which sorting turns into City, Qty,
    // Date, Code, Share.
    for (int c = 0; c < columns; ++c)
        chosen.push_back(&COLUMNS[(n + c * 3) % std::size(COLUMNS)]);
    std::sort(chosen.begin(), chosen.end());
    // Picks repeat once more than eight columns are asked for; sorting has put the repeats side by
    // side, as std::unique needs.
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    const QFontMetrics metrics(f);
    const int pad = std::max(4, f.pixelSize() / 2);
    // With a grid the gap is the padding on both sides of a cell. Without one it is two to four
    // font sizes: n = 4 at 15 pixels gives 15 * 3 = 45.
    const int gap = style.grid ? 2 * pad : f.pixelSize() * (2 + n % 3);
    const int icon = style.icons ? f.pixelSize() + pad : 0;
    const int row_height = metrics.height() + (style.grid ? 2 * pad : metrics.height() / 2 + 2);
    std::vector<int> widths;
    for (const Column* column : chosen) {
        // The width covers the header and just the cells this table shows, so a long value
        // elsewhere in the column does not widen it.
        int w = metrics.horizontalAdvance(QString::fromLatin1(column->header));
        for (int r = 0; r < rows; ++r)
            w = std::max(w, metrics.horizontalAdvance(
                                QString::fromLatin1(column->cells[std::size_t(r + n) % 8])));
        widths.push_back(w);
    }
    QStringList lines;
    // Row -1 is the header. The cell index (r + n) % 8 also appears in the width loop and in the
    // drawing; the three must change together, or the reference no longer matches the picture.
    for (int r = -1; r < rows; ++r) {
        QStringList cells;
        for (const Column* column : chosen)
            cells << QString::fromLatin1(r < 0 ? column->header
                                               : column->cells[std::size_t(r + n) % 8]);
        lines << cells.join(u' ');
    }
    // Picks a row from 1 to rows - 1: with n = 6 and five rows it is 1 + 6 % 4 = 3. The std::max
    // keeps the modulus from being zero for a single row, where the result 1 matches no row. -2
    // matches none either, as rows count from -1.
    const int selected = style.selected_row ? 1 + n % std::max(1, rows - 1) : -2;
    const QColor selection(0x35, 0x74, 0xd4);
    const Drawing draw = [&](QPainter* p) {
        int total = icon;
        for (const int w : widths)
            total += w + gap;
        // Without a grid the last gap would be blank paper on the right, so it is taken off. With
        // one it is the last cell's padding. Widths 40 and 60 with a gap of 30 give 130 without a
        // grid.
        total -= style.grid ? 0 : gap;
        const QRect extent(0, 0, total, row_height * (rows + 1));
        if (!p)
            return extent;
        for (int r = -1; r < rows; ++r) {
            const int top = (r + 1) * row_height;
            // Reaches pad pixels past the text on both sides, into the margin, so filled rows do
            // not end flush with the letters.
            const QRect band(extent.left() - pad, top, extent.width() + 2 * pad, row_height);
            QColor ink = theme.ink;
            // A row gets at most one fill: the header bar comes first, then the selection, then
            // the stripe. In C++ -1 % 2 is -1, so a header without a bar is not striped.
            if (r < 0 && style.header_bar)
                p->fillRect(band, theme.accent);
            else if (r == selected) {
                p->fillRect(band, selection);
                // The selection has a fixed blue instead of a theme colour, so its ink is fixed as
                // well and stays readable in every theme.
                ink = Qt::white;
            } else if (style.stripes && r % 2 == 1)
                p->fillRect(band, theme.accent);
            QFont cell_font = f;
            cell_font.setBold(r < 0 && n % 2 == 0);
            int x = 0;
            if (style.icons && r >= 0) {
                const int side = f.pixelSize() * 3 / 4;
                // The icon is a plain coloured square and adds nothing to the reference text. The
                // modulus keeps the hue below 360, as QColor expects: r = 5 and n = 6 give 470 %
                // 360 = 110.
                p->fillRect(QRect(x, top + (row_height - side) / 2, side, side),
                            QColor::fromHsv((r * 70 + n * 20) % 360, 120, 200));
            }
            x += icon;
            // Centres the font's height in the row, then goes down by the ascent. A row of 30 with
            // a height of 18 and an ascent of 14 puts the baseline 20 below the top.
            const int baseline = top + (row_height - metrics.height()) / 2 + metrics.ascent();
            for (std::size_t c = 0; c < chosen.size(); ++c) {
                const QString cell = QString::fromLatin1(
                    r < 0 ? chosen[c]->header : chosen[c]->cells[std::size_t(r + n) % 8]);
                const int inset = style.grid ? pad : 0;
                // Measuring with f is right here because only header cells can be bold, and those
                // are not right-aligned.
                const int right_aligned =
                    chosen[c]->numeric && r >= 0 ? widths[c] - metrics.horizontalAdvance(cell) : 0;
                text_at(p, cell_font, ink, x + inset + right_aligned, baseline, cell);
                x += widths[c] + gap;
            }
        }
        if (style.grid) {
            p->setPen(theme.line);
            // The header and the data make rows + 1 bands, which need rows + 2 lines. The last
            // lies one pixel below the extent, in the margin.
            for (int r = 0; r <= rows + 1; ++r)
                p->drawLine(0, r * row_height, extent.right(), r * row_height);
            int x = icon;
            p->drawLine(0, 0, 0, extent.bottom());
            for (const int w : widths) {
                x += w + gap;
                // The last x equals the total width, one pixel past the extent, so it is pulled
                // back to the right edge.
                p->drawLine(std::min(x, extent.right()), 0, std::min(x, extent.right()),
                            extent.bottom());
            }
        }
        if (style.frame) {
            p->setPen(theme.line);
            // Runs just outside the filled bands. The margin passed to render grows by pad + 2 for
            // a framed table, so this line still falls inside the image.
            p->drawRect(extent.adjusted(-pad - 1, -pad - 1, pad, pad));
        }
        return extent;
    };
    // The name stays empty until add fills it in.
    Case c{kind,
           {},
           theme_kind_,
           render(theme, margin + (style.frame ? pad + 2 : 0), draw),
           lines.join(u'\n'),
           theme.paper};
    return c;
}

// ---- list dialogs ----

const char* const FILES[] = {"report-2024.pdf", "notes.txt",    "Budget Q3.xlsx", "photo_0412.jpg",
                             "setup.sh",        "minutes.docx", "archive.zip",    "README.md"};
const char* const SIZES[] = {"248 KB", "3 KB",  "1.2 MB", "4.8 MB",
                             "2 KB",   "36 KB", "18 MB",  "5 KB"};
const char* const TYPES[] = {"PDF document", "Plain text", "Spreadsheet", "JPEG image",
                             "Shell script", "Document",   "Archive",     "Markdown"};
const char* const MODIFIED[] = {"12 Mar 2024", "3 Apr 2024",  "27 Nov 2023", "9 Jan 2024",
                                "14 Feb 2024", "31 Dec 2023", "6 May 2024",  "21 Jun 2024"};

Case list_dialog(int n, int rows, const QFont& f, ThemeKind kind_of_theme, int margin) {
    const Theme& theme = theme_of(kind_of_theme, n);
    const QFontMetrics metrics(f);
    // The four arrays are parallel: one index describes one file in all of them. Rows are taken
    // with % 8, so each array needs eight entries.
    const std::array<const char* const*, 4> columns = {FILES, SIZES, TYPES, MODIFIED};
    const char* const headers[] = {"Name", "Size", "Type", "Modified"};
    // Three columns for even n; odd n adds Modified.
    const int shown = 3 + n % 2;
    const int pad = std::max(4, f.pixelSize() / 2);
    const int gap = f.pixelSize() * 2;
    const int icon = f.pixelSize() + pad;
    const int row_height = metrics.height() + pad;
    std::vector<int> widths;
    QStringList lines;
    for (int c = 0; c < shown; ++c) {
        int w = metrics.horizontalAdvance(QString::fromLatin1(headers[c]));
        for (int r = 0; r < rows; ++r)
            w = std::max(w, metrics.horizontalAdvance(
                                QString::fromLatin1(columns[std::size_t(c)][(r + n) % 8])));
        widths.push_back(w);
    }
    for (int r = -1; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < shown; ++c)
            cells << QString::fromLatin1(r < 0 ? headers[c] : columns[std::size_t(c)][(r + n) % 8]);
        lines << cells.join(u' ');
    }
    // With n = 5 and five rows this is 1 + 5 % 4 = 2, and that row shows entry (2 + 5) % 8 = 7,
    // README.md.
    const int selected = 1 + n % std::max(1, rows - 1);
    const Drawing draw = [&](QPainter* p) {
        // The gap after the last column is kept, unlike in a table without a grid, because a
        // header separator is drawn in it.
        int total = icon;
        for (const int w : widths)
            total += w + gap;
        const QRect extent(0, 0, total, row_height * (rows + 1));
        if (!p)
            return extent;
        for (int r = -1; r < rows; ++r) {
            const int top = (r + 1) * row_height;
            const QRect band(-pad, top, extent.width() + 2 * pad, row_height);
            QColor ink = theme.ink;
            if (r < 0) {
                p->fillRect(band, theme.accent);
                p->setPen(theme.line);
                p->drawLine(band.left(), band.bottom(), band.right(), band.bottom());
                // Column separators in the header, as list views draw them.
                int x = icon;
                // After the step x is where the next column starts, so going back half a gap
                // centres the line between the two. At 12 pixels the icon takes 18 and the gap 24,
                // so a first column 80 wide has its line at 122 - 12 = 110.
                for (const int w : widths) {
                    x += w + gap;
                    p->drawLine(x - gap / 2, top + 2, x - gap / 2, top + row_height - 3);
                }
            } else if (r == selected) {
                p->fillRect(band, QColor(0x35, 0x74, 0xd4));
                ink = Qt::white;
            }
            const int baseline = top + (row_height - metrics.height()) / 2 + metrics.ascent();
            if (r >= 0) {
                const int side = f.pixelSize() * 3 / 4;
                p->fillRect(QRect(0, top + (row_height - side) / 2, side, side),
                            QColor::fromHsv((r * 70 + n * 20) % 360, 110, 210));
            }
            int x = icon;
            for (int c = 0; c < shown; ++c) {
                text_at(
                    p, f, ink, x, baseline,
                    QString::fromLatin1(r < 0 ? headers[c] : columns[std::size_t(c)][(r + n) % 8]));
                x += widths[std::size_t(c)] + gap;
            }
        }
        p->setPen(theme.line);
        // Encloses the bands, which reach pad past the extent on the left and right. The extra pad
        // + 2 of margin given to render makes room for it.
        p->drawRect(extent.adjusted(-pad - 1, -1, pad, 0));
        return extent;
    };
    return {QStringLiteral("list dialog"),
            {},
            kind_of_theme,
            render(theme, margin + pad + 2, draw),
            lines.join(u'\n'),
            theme.paper};
}

// ---- forms ----

const char* const LABELS[] = {
    "First name:", "Last name:", "Email:", "Phone:", "Company:", "City:", "Postcode:", "Country:"};
// Parallel to LABELS, as SETTING_VALUES is to SETTINGS. form uses one index for both and counts
// only the labels, so a label added without its value would read past the end.
const char* const VALUES[] = {"Maria",         "Lindqvist", "maria@example.com", "+44 20 7946 0958",
                              "Northwind Ltd", "Edinburgh", "EH1 3QR",           "United Kingdom"};
const char* const SETTINGS[] = {
    "Version:", "Last update:", "Disk space:", "Memory:", "Processor:", "Licence:"};
const char* const SETTING_VALUES[] = {"1.4.2", "18 March 2024",      "212 GB free",
                                      "16 GB", "8 cores at 2.4 GHz", "Standard edition"};

// Label and value rows; with `boxes`, each value in a bordered field and
// buttons below, as in a dialog; else a property sheet.
Case form(int n, int rows, bool boxes, const QFont& f, ThemeKind kind_of_theme, int margin) {
    const Theme& theme = theme_of(kind_of_theme, n);
    const QFontMetrics metrics(f);
    const char* const* labels = boxes ? LABELS : SETTINGS;
    const char* const* values = boxes ? VALUES : SETTING_VALUES;
    const std::size_t count = boxes ? std::size(LABELS) : std::size(SETTINGS);
    const int pad = std::max(4, f.pixelSize() / 2);
    // The extra pad in a dialog becomes the space between one field's box and the next.
    const int row_height = metrics.height() + 2 * pad + (boxes ? pad : 0);
    int label_width = 0;
    int value_width = 0;
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        // Wraps around the label list: a property sheet with n = 5 and four rows shows entries 5,
        // 0, 1 and 2, from Licence to Disk space.
        const std::size_t i = std::size_t(r + n) % count;
        label_width =
            std::max(label_width, metrics.horizontalAdvance(QString::fromLatin1(labels[i])));
        value_width =
            std::max(value_width, metrics.horizontalAdvance(QString::fromLatin1(values[i])));
        lines << QString::fromLatin1(labels[i]) + u' ' + QString::fromLatin1(values[i]);
    }
    const QStringList buttons = {QStringLiteral("Cancel"), QStringLiteral("Save")};
    // The buttons are drawn in a row below the fields, so they make the last line of the
    // reference.
    if (boxes)
        lines << buttons.join(u' ');
    // all_cases makes property sheets for odd n and dialogs for even n, so the sheets are the ones
    // with right-aligned labels.
    const bool right_aligned_labels = n % 2 == 1;
    const int field_x = label_width + f.pixelSize() * (boxes ? 1 : 3);
    const int field_width = value_width + 2 * pad + f.pixelSize() * 2;
    const Drawing draw = [&](QPainter* p) {
        const int total_rows = rows + (boxes ? 1 : 0);
        const QRect extent(0, 0, field_x + field_width, row_height * total_rows);
        if (!p)
            return extent;
        for (int r = 0; r < rows; ++r) {
            const std::size_t i = std::size_t(r + n) % count;
            const int top = r * row_height;
            const int baseline = top + (row_height - metrics.height()) / 2 + metrics.ascent();
            const QString label = QString::fromLatin1(labels[i]);
            const int label_x =
                right_aligned_labels ? label_width - metrics.horizontalAdvance(label) : 0;
            text_at(p, f, theme.ink, label_x, baseline, label);
            if (boxes) {
                // Leaves half a pad above and below. With a pad of 6 and a row of 40 the box
                // starts 3 down and is 34 high.
                const QRect field(field_x, top + pad / 2, field_width, row_height - pad);
                // White lifts the field off the grey window's paper; the other theme kinds use
                // their accent for that.
                p->fillRect(field,
                            kind_of_theme == ThemeKind::light ? QColor(Qt::white) : theme.accent);
                p->setPen(theme.line);
                p->drawRect(field);
            }
            text_at(p, f, theme.ink, field_x + (boxes ? pad : 0), baseline,
                    QString::fromLatin1(values[i]));
        }
        if (boxes) {
            const int top = rows * row_height + pad;
            int x = extent.right();
            // Placed from the right edge leftwards, so the list is walked backwards and the
            // picture still reads Cancel, Save as the reference does.
            for (auto b = buttons.crbegin(); b != buttons.crend(); ++b) {
                const int w = metrics.horizontalAdvance(*b) + 4 * pad;
                x -= w;
                const QRect button(x, top, w, row_height - 2 * pad);
                p->fillRect(button, theme.accent);
                p->setPen(theme.line);
                p->drawRect(button);
                text_at(p, f, theme.ink, x + 2 * pad,
                        top + (button.height() - metrics.height()) / 2 + metrics.ascent(), *b);
                x -= pad * 2;
            }
        }
        return extent;
    };
    return {QStringLiteral("form"), {},         kind_of_theme, render(theme, margin, draw),
            lines.join(u'\n'),      theme.paper};
}

// ---- prose ----

// Lines of wrapped text, top to bottom, from (x, 0).
QRect draw_lines(QPainter* p, const QFont& f, QColor ink, int x, const QStringList& lines,
                 int spacing) {
    // Measures in both runs and draws only with a painter. The last line adds its height and no
    // spacing after it: three lines with a spacing of 20 and a height of 17 take 2 * 20 + 17 = 57.
    const QFontMetrics metrics(f);
    int width = 0;
    for (int i = 0; i < lines.size(); ++i) {
        text_at(p, f, ink, x, i * spacing + metrics.ascent(), lines[i]);
        width = std::max(width, metrics.horizontalAdvance(lines[i]));
    }
    return QRect(x, 0, width, int(lines.size() - 1) * spacing + metrics.height());
}

Case paragraph(const QString& kind, int n, int sentences, int width_chars, const QFont& f,
               ThemeKind kind_of_theme, int margin) {
    const Theme& theme = theme_of(kind_of_theme, n);
    const QFontMetrics metrics(f);
    // The width is given in average characters, so it grows with the font; a line may hold more or
    // fewer letters than that.
    const QStringList lines =
        wrap(prose(n, sentences), metrics, metrics.averageCharWidth() * width_chars);
    const int spacing = metrics.lineSpacing() + f.pixelSize() / 5;
    const Drawing draw = [&](QPainter* p) {
        return draw_lines(p, f, theme.ink, 0, lines, spacing);
    };
    return {kind, {}, kind_of_theme, render(theme, margin, draw), lines.join(u'\n'), theme.paper};
}

// Two columns of prose side by side, with a rule between them if asked;
// the reference reads the left column first.
Case two_columns(const QString& kind, int n, int width_chars, const QFont& f,
                 ThemeKind kind_of_theme, int margin, bool rule = false) {
    const Theme& theme = theme_of(kind_of_theme, n);
    const QFontMetrics metrics(f);
    const int column_width = metrics.averageCharWidth() * width_chars;
    const QStringList left = wrap(prose(n, 3), metrics, column_width);
    // Adding 7 moves the start by 35 % 16 = 3 sentences, one step of prose. For n = 0 the left
    // column has sentences 0, 3 and 6 and the right one 3, 6 and 9.
    const QStringList right = wrap(prose(n + 7, 3), metrics, column_width);
    const int gutter = f.pixelSize() * (2 + n % 2);
    const int spacing = metrics.lineSpacing() + f.pixelSize() / 5;
    const Drawing draw = [&](QPainter* p) {
        const QRect a = draw_lines(p, f, theme.ink, 0, left, spacing);
        // Starts at the full column width, not at the longest line on the left, so a ragged left
        // column does not move it.
        const QRect b = draw_lines(p, f, theme.ink, column_width + gutter, right, spacing);
        // Lies in the gutter and so does not widen the extent; the measuring run can leave it out.
        if (p && rule) {
            p->setPen(theme.line);
            const int x = column_width + gutter / 2;
            p->drawLine(x, 0, x, a.united(b).bottom());
        }
        return a.united(b);
    };
    return {kind,
            {},
            kind_of_theme,
            render(theme, margin, draw),
            left.join(u'\n') + u'\n' + right.join(u'\n'),
            theme.paper};
}

const char* const CODE[] = {
    "int main(int argc, char** argv) {\n"
    "    if (argc < 2) {\n"
    "        std::cerr << \"usage: tool FILE\";\n"
    "        return 1;\n"
    "    }\n"
    "    return run(argv[1]);\n"
    "}",
    "def load(path):\n"
    "    with open(path) as f:\n"
    "        rows = [line.split(',') for line in f]\n"
    "    return {r[0]: int(r[1]) for r in rows}",
    "for f in *.log; do\n"
    "  grep -c 'ERROR' \"$f\" >> counts.txt\n"
    "done\n"
    "sort -n counts.txt | tail -3",
    "const total = items\n"
    "  .filter((x) => x.price > 0)\n"
    "  .map((x) => x.price * x.qty)\n"
    "  .reduce((a, b) => a + b, 0);",
};

Case code(int n, const QFont& f, ThemeKind kind_of_theme, int margin) {
    const Theme& theme = theme_of(kind_of_theme, n);
    const QFontMetrics metrics(f);
    // The lines are not wrapped, and their indentation goes into both the picture and the
    // reference. edit_distance collapses white space, so a lost indent costs nothing in the score.
    const QStringList lines = QString::fromLatin1(CODE[n % std::size(CODE)]).split(u'\n');
    const Drawing draw = [&](QPainter* p) {
        return draw_lines(p, f, theme.ink, 0, lines, metrics.lineSpacing());
    };
    return {QStringLiteral("code"), {},         kind_of_theme, render(theme, margin, draw),
            lines.join(u'\n'),      theme.paper};
}

// One or two lines cut to their ink, 0 to 2 pixels of margin left.
Case tight(int n, const QFont& f, ThemeKind kind_of_theme) {
    // Drawn with a whole font size of paper around it, so the cut finds plain paper on each side.
    // With n = 4 this is one sentence, cut to 1 pixel.
    Case c =
        paragraph(QStringLiteral("tight crop"), n, 1 + n % 2, 70, f, kind_of_theme, f.pixelSize());
    // The theme must be looked up with the same kind and n as in paragraph; with another paper
    // colour the background would count as ink.
    c.image = cut_to_ink(c.image, theme_of(kind_of_theme, n).paper, n % 3);
    return c;
}

QString describe(const Case& c, const QFont& f, int n) {
    // Indexed by the value of ThemeKind, so the names must follow the order of that enum.
    static const char* const THEME_NAMES[] = {"light", "dark", "coloured"};
    return QStringLiteral("%1 %2, %3 %4px, %5")
        .arg(c.kind)
        .arg(n)
        .arg(f.family())
        .arg(f.pixelSize())
        .arg(QString::fromLatin1(THEME_NAMES[int(c.theme)]));
}

// The name is built from the kind, so the kind must be final before the case is passed in.
void add(std::vector<Case>& cases, Case c, const QFont& f, int n) {
    c.name = describe(c, f, n);
    cases.push_back(std::move(c));
}

} // namespace

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    constexpr int TABLE_SIZES[] = {11, 12, 13, 14, 15, 16, 18, 20};
    // The loops of all_cases give 148 cases. % and * bind from the left, so 4 + n % 3 * 8 is a
    // margin of 4, 12 or 20. Every fourth table has a serif font.
    for (int n = 0; n < 16; ++n) {
        const QFont f = font(n % 4 == 3 ? SERIF[n % 3] : SANS[n % 3], TABLE_SIZES[n % 8]);
        add(cases,
            table(QStringLiteral("table"), n, 3 + n % 4, 3 + n % 4, {}, f, theme_kind(n),
                  4 + n % 3 * 8),
            f, n);
    }
    for (int n = 0; n < 16; ++n) {
        // The offsets on family, size, rows and theme pair them differently from the plain tables
        // with the same n.
        const QFont f = font(SANS[(n + 1) % 3], TABLE_SIZES[(n + 3) % 8]);
        TableStyle style;
        style.grid = true;
        style.header_bar = n % 2 == 0;
        add(cases,
            table(QStringLiteral("bordered table"), n, 3 + n % 4, 3 + (n + 1) % 4, style, f,
                  theme_kind(n + 1), 3 + n % 3 * 6),
            f, n);
    }
    for (int n = 0; n < 12; ++n) {
        const QFont f = font(SANS[n % 3], 12 + n % 4);
        add(cases, list_dialog(n, 4 + n % 4, f, theme_kind(n), 4 + n % 2 * 6), f, n);
    }
    // Even n gives a dialog with boxes and buttons, odd n a property sheet.
    for (int n = 0; n < 14; ++n) {
        const QFont f = font(SANS[(n + 2) % 3], 12 + n % 5);
        add(cases, form(n, 3 + n % 4, n % 2 == 0, f, theme_kind(n + 2), 6 + n % 3 * 4), f, n);
    }
    for (int n = 0; n < 10; ++n) {
        const QFont f = font(n % 2 ? SERIF[n % 3] : SANS[n % 3], 12 + n % 5);
        add(cases,
            two_columns(QStringLiteral("two columns"), n, 38 + n % 3 * 6, f, theme_kind(n),
                        8 + n % 2 * 8),
            f, n);
    }
    for (int n = 0; n < 8; ++n) {
        const QFont f = font(MONO[n % 3], 12 + n % 4);
        add(cases,
            two_columns(QStringLiteral("two columns, monospace"), n, 30 + n % 3 * 6, f,
                        theme_kind(n + 1), 8),
            f, n);
    }
    for (int n = 0; n < 16; ++n) {
        // The last six in big type, in crops small enough for four times.
        const int size = n < 10 ? 12 + n % 4 : 18 + (n - 10) % 4 * 2;
        // The monospace branch is taken only when n % 3 is 2, so it picks the last family in MONO.
        const QFont f = font(n % 3 == 2 ? MONO[n % 3] : SANS[n % 3], size);
        add(cases,
            two_columns(QStringLiteral("narrow columns"), n, 18 + n % 4 * 2, f, theme_kind(n), 8,
                        n % 3 == 1),
            f, n);
    }
    constexpr int PROSE_SIZES[] = {9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24};
    // Two passes over the eleven sizes. As 11 is not a multiple of 3, a size meets a different
    // family the second time: 9 pixels comes with DejaVu Sans, then with Nimbus Sans.
    for (int n = 0; n < 22; ++n) {
        const int size = PROSE_SIZES[n % std::size(PROSE_SIZES)];
        const QFont f = font(n % 3 == 1 ? SERIF[n % 3] : SANS[n % 3], size);
        const QString kind = size <= 10   ? QStringLiteral("small text")
                             : size >= 20 ? QStringLiteral("large text")
                                          : QStringLiteral("paragraph");
        add(cases, paragraph(kind, n, 2 + n % 3, 50 + n % 3 * 15, f, theme_kind(n), 10), f, n);
    }
    // Four snippets and three families share no factor, so twelve cases pair each snippet with
    // each family once.
    for (int n = 0; n < 12; ++n) {
        const QFont f = font(MONO[n % 3], 11 + n % 5);
        add(cases, code(n, f, theme_kind(n + 1), 8), f, n);
    }
    for (int n = 0; n < 14; ++n) {
        const QFont f = font(n % 3 == 2 ? SERIF[n % 3] : SANS[n % 3], 11 + n % 6);
        add(cases, tight(n, f, theme_kind(n)), f, n);
    }
    // Paragraphs and property sheets as a drag flush with their text leaves them.
    for (int n = 0; n < 8; ++n) {
        const QFont f = font(SANS[n % 3], 11 + n % 5);
        Case c = n % 2 ? form(n, 3 + n % 3, false, f, theme_kind(n), 8)
                       : paragraph(QString(), n, 2, 60, f, theme_kind(n), 8);
        c.kind = QStringLiteral("tight crop");
        // Numbering goes on from 14, after the fourteen cases of the loop above, as both share the
        // kind "tight crop" and the number tells their names apart.
        add(cases, std::move(c), f, n + 14);
        // Must follow add, which overwrites the name: cut_tight appends the cut to it.
        cases.back() = cut_tight(cases.back(), n % 3);
    }
    return cases;
}

// Works on a copy, so the case passed in keeps its image and name. It takes the paper colour from
// the case and needs no theme lookup.
Case cut_tight(const Case& c, int margin) {
    Case tight = c;
    tight.image = cut_to_ink(c.image, c.paper, margin);
    tight.name += QStringLiteral(", cut to %1 px").arg(margin);
    return tight;
}

// Trims the ends and turns each run of white space, line breaks included, into one space.
QString simplified_reference(const QString& text) {
    return text.simplified();
}

// Counts the insertions, deletions and substitutions that turn one text into the other, after
// collapsing white space in both, so different line breaks cost nothing. Case and punctuation do
// count.
int edit_distance(const QString& reference, const QString& recognised) {
    const QString a = reference.simplified();
    const QString b = recognised.simplified();
    // One row of the distance table is enough: entry j holds the distance from the part of a read
    // so far to the first j characters of b. Before a is read that is j insertions.
    std::vector<int> row(std::size_t(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Keeps the value up and to the left, which the row is about to overwrite. For "ab"
        // against "b" the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1,
                                            diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// An empty reference cannot be divided by, so it scores 0 when nothing was recognised and 1
// otherwise. The rate can pass 1: "ab" read as "abcdef" gives 4 / 2 = 2.
double character_error_rate(const QString& reference, const QString& recognised) {
    const qsizetype length = reference.simplified().size();
    return length == 0 ? (recognised.simplified().isEmpty() ? 0.0 : 1.0)
                       : double(edit_distance(reference, recognised)) / double(length);
}

} // namespace rendered_cases
