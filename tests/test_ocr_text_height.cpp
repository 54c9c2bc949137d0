// The text-height estimate that chooses the enlargement, the factor rule
// with its size budget, and the painting over of long lines.
#include "ocr_engine/pipeline.h"
#include "ocr_engine/text_height.h"

#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QPainter>
#include <QTest>
#include <optional>

using namespace ocr_engine;

namespace {

constexpr std::uint8_t PAPER = 245;
constexpr std::uint8_t INK = 20;

// A field of paper with shapes of ink drawn on it.
class Sheet {
public:
    // Pixels lie row after row without padding, one byte each, which is the layout box() indexes.
    // Light-on-dark sheets pass both levels, such as 30 and 225.
    Sheet(int width, int height, std::uint8_t paper = PAPER, std::uint8_t ink = INK)
        : ink(ink) {
        image.width = width;
        image.height = height;
        image.pixels.assign(std::size_t(width) * std::size_t(height), paper);
    }
    // Covers columns x to x + w - 1 and rows y to y + h - 1, which must lie inside the sheet
    // because the index is not checked. Returning the sheet lets shapes be chained; later ones
    // draw over earlier ones.
    Sheet& box(int x, int y, int w, int h) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                image.pixels[std::size_t(j) * std::size_t(image.width) + std::size_t(i)] = ink;
        return *this;
    }
    // A row of `count` letter-like blocks of the given height on one baseline.
    Sheet& glyphs(int x, int baseline, int count, int height, int width = 5) {
        // Blocks stand two pixels apart so that they stay separate shapes, and their lowest row is
        // baseline - 1. Twenty blocks of width 5 from x = 4 start every 7 pixels and end before
        // column 142.
        for (int i = 0; i < count; ++i)
            box(x + i * (width + 2), baseline - height, width, height);
        return *this;
    }
    // Four one-pixel boxes that overlap in the corners, so the outline is a single connected shape
    // with an empty inside.
    Sheet& frame(int x, int y, int w, int h) {
        return box(x, y, w, 1).box(x, y + h - 1, w, 1).box(x, y, 1, h).box(x + w - 1, y, 1, h);
    }
    // Thirty specks to a row, 6 pixels apart, with rows 5 pixels apart; sizes alternate between 1
    // x 1 and 2 x 2. Forty specks fill one row and put ten in the next.
    Sheet& specks(int x, int y, int count) {
        for (int i = 0; i < count; ++i)
            box(x + (i % 30) * 6, y + (i / 30) * 5, 1 + i % 2, 1 + i % 2);
        return *this;
    }
    GreyImage done() const { return image; }

private:
    GreyImage image;
    std::uint8_t ink;
};

// Letters drawn by Qt, dark on light or light on dark.
GreyImage rendered(const QString& text, int pixel_size, bool dark_on_light) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixel_size);
    const QFontMetrics metrics(font);
    // Three letter sizes high with the baseline at two leaves one size below it for descenders,
    // and one size of paper on the left and right.
    QImage image(metrics.horizontalAdvance(text) + 2 * pixel_size, 3 * pixel_size,
                 QImage::Format_RGB32);
    image.fill(dark_on_light ? Qt::white : QColor(0x20, 0x22, 0x25));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(dark_on_light ? QColor(0x1e, 0x23, 0x28) : QColor(0xe8, 0xe8, 0xe8));
    painter.drawText(pixel_size, 2 * pixel_size, text);
    painter.end();
    return to_grey(image);
}

// The expected height comes from the font's own metrics, not from a fixed table, so it follows
// whatever font Qt really picked.
int x_height(int pixel_size) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixel_size);
    return QFontMetrics(font).xHeight();
}

} // namespace

class TestOcrTextHeight : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void estimate_data();
    void estimate();
    void estimate_of_rendered_letters_data();
    void estimate_of_rendered_letters();
    void factor_data();
    void factor();
    void long_lines_painted_over_data();
    void long_lines_painted_over();
};

// An empty optional stands for an image in which no text is found, which is a different answer
// from any height.
void TestOcrTextHeight::estimate_data() {
    QTest::addColumn<GreyImage>("image");
    QTest::addColumn<std::optional<int>>("expected");
    QTest::addRow("letters 7 high")
        << Sheet(200, 40).glyphs(4, 30, 20, 7).done() << std::optional<int>(7);
    // Of the 17 blocks the ninth in order of height is 6 high. A mean would give 127 / 17, about
    // 7.5, so the row tells the two apart.
    QTest::addRow("more letters 6 high than 11: the median")
        << Sheet(200, 40).glyphs(4, 30, 12, 6).glyphs(100, 30, 5, 11).done()
        << std::optional<int>(6);
    QTest::addRow("light on dark")
        << Sheet(200, 40, 30, 225).glyphs(4, 30, 20, 9).done() << std::optional<int>(9);
    QTest::addRow("in a frame") << Sheet(200, 40).glyphs(10, 30, 8, 8).frame(2, 2, 150, 36).done()
                                << std::optional<int>(8);
    // The vertical rule crosses the horizontal one, so together they form one large shape, which
    // must not count as a letter.
    QTest::addRow("under a rule and beside a vertical one")
        << Sheet(200, 40).glyphs(10, 25, 8, 8).box(0, 32, 200, 1).box(150, 0, 2, 40).done()
        << std::optional<int>(8);
    // Forty specks against six letters: a median over all 46 shapes would be 2, so specks have to
    // be dropped before the median is taken.
    QTest::addRow("among more specks than letters")
        << Sheet(200, 40).glyphs(10, 30, 6, 10).specks(0, 0, 40).done() << std::optional<int>(10);
    // Neighbouring frames share a border, since column 99 and row 29 belong to both, so the grid
    // lines are one pixel thick and joined.
    QTest::addRow("letters in boxes of a grid") << Sheet(200, 60)
                                                       .frame(0, 0, 100, 30)
                                                       .frame(99, 0, 100, 30)
                                                       .frame(0, 29, 100, 30)
                                                       .glyphs(10, 20, 5, 7)
                                                       .glyphs(110, 20, 5, 7)
                                                       .glyphs(10, 50, 5, 7)
                                                       .done()
                                                << std::optional<int>(7);
    QTest::addRow("blank") << Sheet(50, 20).done() << std::optional<int>();
    QTest::addRow("only specks") << Sheet(200, 40).specks(0, 0, 30).done() << std::optional<int>();
    QTest::addRow("only a frame") << Sheet(100, 40).frame(1, 1, 90, 30).done()
                                  << std::optional<int>();
    QTest::addRow("only rules") << Sheet(200, 40).box(0, 5, 200, 1).box(0, 20, 200, 2).done()
                                << std::optional<int>();
    QTest::addRow("empty image") << GreyImage{} << std::optional<int>();
    // Blocks of 2 x 3 repeat every 3 columns and 4 rows: 67 across and 10 down cover 4020 of 8000
    // pixels, just over half. Each block alone could pass for a small letter, so the share of ink
    // has to decide.
    QTest::addRow("ink over half the image: no text") << [] {
        Sheet sheet(200, 40);
        for (int y = 0; y < 40; y += 4)
            for (int x = 0; x + 2 <= 200; x += 3)
                sheet.box(x, y, 2, 3);
        return sheet.done();
    }() << std::optional<int>();
}

void TestOcrTextHeight::estimate() {
    QFETCH(GreyImage, image);
    QFETCH(std::optional<int>, expected);
    QCOMPARE(estimate_text_height(image), expected);
}

void TestOcrTextHeight::estimate_of_rendered_letters_data() {
    QTest::addColumn<int>("pixel_size");
    QTest::addColumn<bool>("dark_on_light");
    for (const int size : {10, 14, 24, 40})
        for (const bool dark : {true, false})
            QTest::addRow("%d px, %s", size, dark ? "dark on light" : "light on dark")
                << size << dark;
}

// Real text mixes x-height letters with taller ones; the median stays
// within a pixel or two of the x-height.
void TestOcrTextHeight::estimate_of_rendered_letters() {
    QFETCH(int, pixel_size);
    QFETCH(bool, dark_on_light);
    // Only 4 of these 34 letters, two y, a t and an l, reach above or below the x-height band, so
    // the median falls among the plain ones.
    const GreyImage image = rendered(QStringLiteral("measure your screen more accurately now"),
                                     pixel_size, dark_on_light);
    const std::optional<int> height = estimate_text_height(image);
    // Must pass before the optional is read below; a failed QVERIFY leaves the test.
    QVERIFY(height);
    const int expected = x_height(pixel_size);
    QVERIFY2(*height >= expected - 1 && *height <= expected + 2,
             qPrintable(QStringLiteral("%1 against x-height %2").arg(*height).arg(expected)));
}

// The rows with a known height fit 28 divided by that height, rounded and kept within 1 to 4: 28 /
// 11 = 2.55 gives 3, 28 / 13 = 2.15 gives 2, and 28 / 60 is raised to 1. The size budget can then
// lower the result.
void TestOcrTextHeight::factor_data() {
    QTest::addColumn<std::optional<int>>("text_height");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("expected");
    using H = std::optional<int>;
    QTest::addRow("x-height 7: x4") << H(7) << 900 << 300 << 4;
    QTest::addRow("x-height 9: x3") << H(9) << 300 << 100 << 3;
    QTest::addRow("x-height 11: 2.55 rounds to x3") << H(11) << 300 << 100 << 3;
    QTest::addRow("x-height 13: x2") << H(13) << 300 << 100 << 2;
    QTest::addRow("x-height 20: x1") << H(20) << 300 << 100 << 1;
    QTest::addRow("x-height 3: at most x4") << H(3) << 300 << 100 << 4;
    QTest::addRow("x-height 60: at least x1") << H(60) << 300 << 100 << 1;
    // A small crop of big text is no longer enlarged four times, nor a
    // large crop of small print left as it is.
    QTest::addRow("small crop, big text") << H(18) << 200 << 60 << 2;
    // Height 7 alone would ask for x4, but that makes 10.9 million pixels and x3 makes 6.12
    // million, both over six million, so x2 remains.
    QTest::addRow("wide crop, small text") << H(7) << 1700 << 400 << 2;
    QTest::addRow("unknown: by the longest side, 399") << H() << 399 << 50 << 4;
    QTest::addRow("unknown: by the longest side, 800") << H() << 800 << 50 << 2;
    // The long side is the height here, which shows that the larger of the two dimensions decides
    // and not the width.
    QTest::addRow("unknown: by the longest side, 1600") << H() << 100 << 1600 << 1;
    // The budget: small crops up to 6 million pixels enlarged, larger ones
    // to twice their size, none past 40 million.
    QTest::addRow("budget: 600 x 250 keeps x4") << H(7) << 600 << 250 << 4;
    // At x4 this would be 8 million pixels; at x3 it is 4.5 million and fits.
    QTest::addRow("budget: 1000 x 500 at x3") << H(7) << 1000 << 500 << 3;
    // Twice the size makes 8.3 million pixels. That is over the six million for small crops, yet
    // x2 is still granted below the upper limit.
    QTest::addRow("budget: 1920 x 1080 at x2") << H(7) << 1920 << 1080 << 2;
    // 7680 x 4320 is 33.2 million pixels, still under 40 million, whereas doubling the 35 million
    // of the next row would make 140 million.
    QTest::addRow("budget: 3840 x 2160 at x2") << H(7) << 3840 << 2160 << 2;
    QTest::addRow("budget: 7000 x 5000 at x1") << H(7) << 7000 << 5000 << 1;
}

void TestOcrTextHeight::factor() {
    QFETCH(std::optional<int>, text_height);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, expected);
    QCOMPARE(factor_for_text_height(text_height, width, height), expected);
}

void TestOcrTextHeight::long_lines_painted_over_data() {
    QTest::addColumn<GreyImage>("image");
    QTest::addColumn<GreyImage>("expected");
    // The letters alone are the expected result wherever lines were added, so a removed line must
    // leave plain paper and no trace.
    const GreyImage letters = Sheet(200, 60).glyphs(10, 25, 8, 8).done();
    QTest::addRow("a grid around letters")
        << Sheet(200, 60).glyphs(10, 25, 8, 8).frame(0, 0, 100, 40).frame(99, 0, 101, 40).done()
        << letters;
    QTest::addRow("a rule under letters, two pixels thick")
        << Sheet(200, 60).glyphs(10, 25, 8, 8).box(0, 40, 200, 2).done() << letters;
    // A filled bar (a selected row) is no line; a letter's stroke is short.
    const GreyImage bar = Sheet(200, 60).glyphs(10, 25, 8, 8).box(0, 40, 200, 12).done();
    QTest::addRow("a filled bar stays") << bar << bar;
    // Twenty pixels is under 3 * 8 = 24, so the stroke has to survive although it is thin and
    // straight.
    const GreyImage tall = Sheet(200, 60).glyphs(10, 25, 8, 8).box(150, 5, 2, 20).done();
    QTest::addRow("a stroke under three letter heights stays") << tall << tall;
    QTest::addRow("light lines on dark")
        << Sheet(200, 60, 30, 225).glyphs(10, 25, 8, 8).box(0, 40, 200, 1).done()
        << Sheet(200, 60, 30, 225).glyphs(10, 25, 8, 8).done();
}

void TestOcrTextHeight::long_lines_painted_over() {
    QFETCH(GreyImage, image);
    QFETCH(GreyImage, expected);
    const std::optional<int> height = estimate_text_height(image);
    // Every row holds letters 8 high, and the added shapes must not disturb that. The check also
    // ensures there is a value to pass on in the next line.
    QCOMPARE(height, std::optional<int>(8));
    // Compares each pixel exactly, so the paint must match the paper's level and neither letters
    // nor bars may lose a pixel.
    QVERIFY(without_long_lines(image, *height).pixels == expected.pixels);
}

QTEST_MAIN(TestOcrTextHeight)
#include "test_ocr_text_height.moc"
