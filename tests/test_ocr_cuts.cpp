// The cut finder on drawn pages whose lines it knows: every line lies in one
// part, the parts follow the reading order (a column's lines before the
// next column's), and there are never more parts than allowed.
#include "ocr_engine/cuts.h"

#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QPainter>
#include <QTest>
#include <random>

using namespace ocr_engine;

namespace {

// A page and the rectangles of its lines in reading order, column by
// column.
struct Drawn {
    GreyImage image;
    QList<QRect> lines;
};

class Page {
public:
    Page(QSize size, int pixel_size)
        : image(size, QImage::Format_RGB32)
        , font(QStringLiteral("DejaVu Sans")) {
        image.fill(Qt::white);
        font.setPixelSize(pixel_size);
    }

    // A line of words with its top-left at (x, y); gives its height.
    int line(int x, int y, const QString& text) {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        QRect bounds;
        painter.drawText(QRect(x, y, image.width() - x, 200), Qt::AlignLeft | Qt::AlignTop, text,
                         &bounds);
        lines.append(bounds);
        return bounds.height();
    }

    // `count` lines of prose `width` wide from (x, y), `spacing` apart;
    // gives the y below them.
    int lines_of(int x, int y, int width, int count, int spacing, int seed = 0) {
        static const QStringList words =
            QStringLiteral("river road water farmer cattle ridge storm village "
                           "spring school bridge county office banks notes "
                           "stone arches railings church baker bread tea")
                .split(u' ');
        const QFontMetrics metrics(font);
        for (int i = 0; i < count; ++i) {
            QString text;
            for (int w = seed + i * 7;
                 metrics.horizontalAdvance(text + words[w % words.size()]) < width; ++w)
                text += words[w % words.size()] + u' ';
            y += line(x, y, text.trimmed()) + spacing;
        }
        return y;
    }

    void picture(const QRect& rect) {
        std::mt19937 random(7);
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                image.setPixel(x, y, qRgb(int(random() % 256), (x * 3) % 256, (y * 5) % 256));
        lines.append(rect);
    }

    Drawn drawn() const {
        Drawn result{pad_with_background(to_grey(image), PAD_BORDER), {}};
        for (const QRect& rect : lines)
            result.lines.append(rect.translated(PAD_BORDER, PAD_BORDER));
        return result;
    }

private:
    QImage image;
    QFont font;
    QList<QRect> lines;
};

Drawn prose() {
    Page page({900, 700}, 14);
    int y = 20;
    for (int paragraph = 0; paragraph < 5; ++paragraph)
        y = page.lines_of(30, y, 820, 5, 4, paragraph) + 14;
    return page.drawn();
}

// Both columns' lines at the same heights, so blank rows run across both.
Drawn two_columns_in_step(int left_lines, int right_lines) {
    Page page({900, 700}, 14);
    page.line(30, 20, QStringLiteral("Notes from the valley"));
    page.lines_of(30, 70, 390, left_lines, 5);
    page.lines_of(470, 70, 390, right_lines, 5, 3);
    return page.drawn();
}

Drawn table() {
    Page page({700, 400}, 14);
    const QStringList cells = {QStringLiteral("Region"), QStringLiteral("Sales"),
                               QStringLiteral("Growth")};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 12; ++row)
            page.line(30 + column * 220, 20 + row * 28,
                      row == 0 ? cells[column] : QStringLiteral("%1 %2").arg(row).arg(column * 17));
    return page.drawn();
}

// Lines touching each other: blank rows only between paragraphs.
Drawn few_blank_rows() {
    Page page({800, 600}, 14);
    int y = 20;
    for (int paragraph = 0; paragraph < 3; ++paragraph)
        y = page.lines_of(30, y, 700, 8, -3, paragraph) + 30;
    return page.drawn();
}

Drawn tall_picture() {
    Page page({800, 900}, 14);
    const int below = page.lines_of(30, 20, 700, 4, 4);
    page.picture(QRect(100, below + 20, 500, 500));
    page.lines_of(30, below + 540, 700, 6, 4, 2);
    return page.drawn();
}

// Dots of i apart from their stems in rows of their own.
Drawn dotted_lines() {
    Page page({600, 300}, 24);
    int y = 20;
    for (int i = 0; i < 6; ++i)
        y += page.line(30, y, QStringLiteral("ii iii ii i iii ii iii")) + 6;
    return page.drawn();
}

Drawn all_blank() {
    return Page({800, 600}, 14).drawn();
}

// Which part holds the whole line; -1 when none does.
int part_of(const std::vector<Part>& parts, const QRect& line) {
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].rect.contains(line))
            return static_cast<int>(i);
    return -1;
}

} // namespace

class TestOcrCuts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parts_keep_lines_whole_and_in_order_data();
    void parts_keep_lines_whole_and_in_order();
    void columns_are_cut_at_their_gutter();
    void parts_tile_the_image_data();
    void parts_tile_the_image();
};

void TestOcrCuts::parts_keep_lines_whole_and_in_order_data() {
    QTest::addColumn<Drawn>("page");
    QTest::addColumn<int>("max_parts");
    QTest::addColumn<PageLayout>("layout");
    QTest::addColumn<int>("at_least"); // parts found
    const auto columns = PageLayout::columns;
    QTest::addRow("prose in 8") << prose() << 8 << columns << 8;
    QTest::addRow("prose in 3") << prose() << 3 << columns << 3;
    QTest::addRow("prose, one allowed") << prose() << 1 << columns << 1;
    QTest::addRow("two columns in step") << two_columns_in_step(20, 20) << 8 << columns << 8;
    QTest::addRow("two columns, the left longer")
        << two_columns_in_step(24, 12) << 8 << columns << 8;
    QTest::addRow("two columns in two") << two_columns_in_step(20, 20) << 2 << columns << 2;
    QTest::addRow("two columns as lines")
        << two_columns_in_step(20, 20) << 8 << PageLayout::lines << 8;
    QTest::addRow("table") << table() << 6 << columns << 3;
    QTest::addRow("table as lines") << table() << 6 << PageLayout::lines << 6;
    QTest::addRow("few blank rows") << few_blank_rows() << 8 << columns << 3;
    QTest::addRow("tall picture") << tall_picture() << 8 << columns << 3;
    QTest::addRow("dots of i on rows of their own") << dotted_lines() << 16 << columns << 6;
    QTest::addRow("all blank") << all_blank() << 8 << columns << 1;
}

void TestOcrCuts::parts_keep_lines_whole_and_in_order() {
    QFETCH(Drawn, page);
    QFETCH(int, max_parts);
    QFETCH(PageLayout, layout);
    QFETCH(int, at_least);
    const std::vector<Part> parts = find_parts(page.image, {max_parts, 0, layout});
    // Read as lines, the page goes row by row across its columns.
    if (layout == PageLayout::lines)
        std::stable_sort(page.lines.begin(), page.lines.end(),
                         [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    QVERIFY2(int(parts.size()) >= at_least && int(parts.size()) <= max_parts,
             qPrintable(QString::number(parts.size())));
    int previous = 0;
    for (const QRect& line : page.lines) {
        const int part = part_of(parts, line);
        QVERIFY2(part >= 0, qPrintable(QStringLiteral("line at y %1 is cut").arg(line.y())));
        QVERIFY2(part >= previous,
                 qPrintable(QStringLiteral("line at %1,%2 read before the one above it")
                                .arg(line.x())
                                .arg(line.y())));
        previous = part;
    }
}

// With parts to spare, no part reaches across the gutter below the title.
void TestOcrCuts::columns_are_cut_at_their_gutter() {
    const Drawn page = two_columns_in_step(20, 20);
    const std::vector<Part> parts = find_parts(page.image, {8, 0, PageLayout::columns});
    // The columns' ink, in the bordered image: 40 to 430 and 480 to 870.
    const int left_ends = 430;
    const int right_begins = 480;
    for (const Part& part : parts) {
        QVERIFY2(part.rect.right() < right_begins || part.rect.left() >= left_ends,
                 qPrintable(
                     QStringLiteral("part %1 to %2").arg(part.rect.left()).arg(part.rect.right())));
    }
}

void TestOcrCuts::parts_tile_the_image_data() {
    QTest::addColumn<Drawn>("page");
    QTest::addRow("prose") << prose();
    QTest::addRow("two columns") << two_columns_in_step(24, 12);
    QTest::addRow("table") << table();
    QTest::addRow("all blank") << all_blank();
}

// Every pixel lies in exactly one part, so nothing is read twice or lost.
void TestOcrCuts::parts_tile_the_image() {
    QFETCH(Drawn, page);
    const std::vector<Part> parts = find_parts(page.image, {12, 0, PageLayout::columns});
    std::int64_t area = 0;
    for (const Part& part : parts) {
        QVERIFY(QRect(0, 0, page.image.width, page.image.height).contains(part.rect));
        area += std::int64_t{part.rect.width()} * part.rect.height();
        for (const Part& other : parts)
            QVERIFY(&part == &other || !part.rect.intersects(other.rect));
    }
    QCOMPARE(area, std::int64_t{page.image.width} * page.image.height);
}

QTEST_MAIN(TestOcrCuts)
#include "test_ocr_cuts.moc"
