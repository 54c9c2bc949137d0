/*
 * Paints pages of prose and keeps the text it painted, so that a reading of the image can be
 * scored against it. prose_page draws its body lines from a Prose, which wraps an endless cycle of
 * words to the column width, and records each line as it is drawn. character_error_rate then
 * compares a reading with that record through edit_distance. Nothing is random: the same arguments
 * and font give the same page.
 */
#include "pages.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace bench_support {

namespace {

constexpr auto SENTENCES =
    "The river had risen overnight, and by morning the lower road was under water. "
    "Farmers moved their cattle to the ridge before the second storm arrived. "
    "Nobody in the village could remember a spring as wet as this one. "
    "The school closed for three days while the bridge was inspected. "
    "A surveyor from the county office measured the banks and took notes. "
    "She said the old stone arches were sound, but the railings had to go. "
    "Volunteers filled sandbags outside the church until well after dark. "
    "The baker handed out bread and hot tea to anyone who stopped by. "
    "On Thursday the sun came out, and the fields steamed in the warm air. "
    "Children floated paper boats along the flooded ditches by the lane. "
    "The mill wheel turned faster than it had in twenty years. "
    "Repairs to the lower road were expected to cost about 42,000 pounds. "
    "The council met on Friday evening to decide how to pay for them. "
    "Some wanted a new levy; others argued for selling the old depot. "
    "In the end they agreed to ask the regional fund for a grant. "
    "The letter went out on Monday, signed by every member present. "
    "Meanwhile the ferry carried walkers across at the narrow bend. "
    "Its captain, a retired teacher, charged nothing and told stories. "
    "He knew the name of every bird that nested along the reeds. "
    "By June the water had gone down and the road was open again.";

// Rotates the word list: a start of 7 puts the eighth word first and the seventh last. A start
// past the end wraps round; a negative one would give a negative index.
QStringList words_from(int start) {
    const QStringList all = QString::fromLatin1(SENTENCES).split(u' ', Qt::SkipEmptyParts);
    QStringList words;
    for (qsizetype i = 0; i < all.size(); ++i)
        words.append(all[(start + i) % all.size()]);
    return words;
}

// Lines no wider than `width`, filled word by word from the endless prose.
class Prose {
public:
    Prose(const QFontMetrics& metrics, int width, int first_word)
        : metrics(metrics)
        , width(width)
        , words(words_from(first_word)) {}

    QString next_line() {
        QString line;
        while (true) {
            const QString& word = words[next % words.size()];
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            // The word that does not fit is not consumed, so it opens the next line. A single word
            // wider than the column still gets a line of its own; without the empty test the same
            // word would be refused on every call.
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width)
                return line;
            line = longer;
            ++next;
        }
    }

private:
    // Held by reference, so the metrics must outlive the Prose.
    const QFontMetrics& metrics;
    int width;
    QStringList words;
    qsizetype next = 0;
};

constexpr int MARGIN = 40;

} // namespace

// Needs at least one column, as the width is divided by the count. Only pages of several columns
// get a title, which is part of the recorded text too.
Page prose_page(QSize size, int pixel_size, int columns, int first_word) {
    Page page{QImage(size, QImage::Format_RGB32), {}};
    page.image.fill(Qt::white);
    QPainter painter(&page.image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixel_size);
    painter.setFont(font);
    painter.setPen(QColor(0x1e, 0x23, 0x28));
    const QFontMetrics metrics(font);
    const int step = metrics.lineSpacing() + pixel_size / 4;
    const int gutter = 3 * pixel_size;
    // For 1600 pixels, 14 px text and two columns the gutter is 42 and each column (1600 - 80 -
    // 42) / 2 = 739 wide; they start at 40 and 821, and the second ends at 1560, the right margin.
    const int column_width = (size.width() - 2 * MARGIN - (columns - 1) * gutter) / columns;
    int top = MARGIN;
    QStringList paragraphs;
    if (columns > 1) {
        QFont title_font = font;
        title_font.setPixelSize(pixel_size * 2);
        title_font.setBold(true);
        painter.setFont(title_font);
        const QString title = QStringLiteral("Notes from the Valley After the Flood");
        // drawText places the baseline, so the ascent is added to keep the letters below the
        // margin.
        painter.drawText(MARGIN, top + QFontMetrics(title_font).ascent(), title);
        painter.setFont(font);
        paragraphs.append(title);
        top += QFontMetrics(title_font).lineSpacing() + 2 * step;
    }
    // One Prose serves all columns, so the text runs on from the foot of one to the top of the
    // next, in the order it is recorded.
    Prose prose(metrics, column_width, first_word);
    // Paragraph lengths cycle so that neighbouring columns seldom line up.
    constexpr int LENGTHS[] = {5, 3, 7, 4, 6, 2, 5};
    int paragraph = 0;
    for (int column = 0; column < columns; ++column) {
        const int left = MARGIN + column * (column_width + gutter);
        int y = top + metrics.ascent();
        while (y + metrics.descent() < size.height() - MARGIN) {
            QStringList lines;
            const int length = LENGTHS[paragraph++ % std::size(LENGTHS)];
            // The height is tested again for each line because a paragraph may be cut off at the
            // column's foot. The outer test has already passed for the first line, so no paragraph
            // is empty.
            for (int i = 0; i < length && y + metrics.descent() < size.height() - MARGIN; ++i) {
                const QString line = prose.next_line();
                painter.drawText(left, y, line);
                lines.append(line);
                y += step;
            }
            paragraphs.append(lines.join(u'\n'));
            y += step;
        }
    }
    page.text = paragraphs.join(QStringLiteral("\n\n"));
    return page;
}

// Levenshtein distance in a single row: after round i, row[j] is the cost of turning the first i
// characters of a into the first j of b. Time grows with the product of the two lengths, memory
// only with b.
int edit_distance(const QString& a, const QString& b) {
    std::vector<int> row(static_cast<std::size_t>(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Keeps the previous round's value for j - 1, which the row has already overwritten by the
        // time j needs it.
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[static_cast<std::size_t>(j)];
            row[static_cast<std::size_t>(j)] =
                std::min({above + 1, row[static_cast<std::size_t>(j - 1)] + 1,
                          diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// Runs of whitespace, line breaks included, shrink to one space first, so a reading that wraps its
// lines differently is not charged for it.
double character_error_rate(const QString& reading, const QString& reference) {
    const QString a = reading.simplified();
    const QString b = reference.simplified();
    // The rate can exceed 1: "abcdef" read for "ab" costs 4 edits over 2 characters, or 2. With an
    // empty reference the result is the reading's length.
    return b.isEmpty() ? double(a.size()) : double(edit_distance(a, b)) / double(b.size());
}

} // namespace bench_support
