// Awkward images through the whole pipeline with the real Tesseract:
// selections dragged tight around their text, text on a transparent
// background, and a screen far larger than Qt reads by default.
#include "ocr_engine/engine.h"
#include "ocr_engine/pipeline.h"
#include "recognise_now.h"
#include "test_support.h"

#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QPainter>

using namespace ocr_engine;
using namespace recognise_now;

namespace {

// Bit flags: each side has its own bit, so sides combine with | and tight_crop tests them with &.
// TOP | LEFT is 5, for instance.
enum Edge { TOP = 1, BOTTOM = 2, LEFT = 4, RIGHT = 8 };

// The text rendered on a roomy canvas, then cut to its ink: flush on the
// touching edges, `loose` pixels away from the others.
QImage tight_crop(const QString& text, const QString& family, int pixel_size, QColor ink,
                  QColor paper, int edges, int loose) {
    QFont font(family);
    font.setPixelSize(pixel_size);
    const QFontMetrics metrics(font);
    // Two letter sizes of paper on every side leave space for the later widening by loose. The
    // widest case here is loose 16 at 16 px, where the margin is 32; past the canvas, QImage::copy
    // would fill in black instead of paper.
    const int margin = 2 * pixel_size;
    QImage canvas(metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 2 * margin,
                  QImage::Format_RGB32);
    canvas.fill(paper);
    {
        // The block ends the painter before the loops below read the pixels.
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(margin, margin + metrics.ascent(), text);
    }
    // Starts null, and uniting a null rectangle with another gives the other one, so the first ink
    // pixel found sets the box and later ones only widen it.
    QRect inked;
    for (int y = 0; y < canvas.height(); ++y) {
        // Reading a row as QRgb holds because Format_RGB32 keeps each pixel in 32 bits with the
        // alpha byte at 0xff, which is also what paper.rgb() has for an opaque colour. Any
        // difference counts as ink, the faint smoothed rims of letters included.
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (line[x] != paper.rgb())
                inked |= QRect(x, y, 1, 1);
        }
    }
    // A touching side moves by 0, any other outwards by loose. With TOP and loose 3, ink of 100 x
    // 12 gives a crop of 106 x 15: three columns left and right, three rows below, none above.
    return canvas.copy(inked.adjusted(edges & LEFT ? 0 : -loose, edges & TOP ? 0 : -loose,
                                      edges & RIGHT ? 0 : loose, edges & BOTTOM ? 0 : loose));
}

const QColor DARK_INK(0x1e, 0x23, 0x28);
const QColor LIGHT_INK(0xe8, 0xe8, 0xe8);
const QColor DARK_PAPER(0x20, 0x22, 0x25);

// Either a program found by find_program or a non-empty TESSERACT_CMD is enough; a variable set to
// nothing counts as not set.
void require_tesseract() {
    if (!test_support::find_program(QStringLiteral("tesseract")).isEmpty() ||
        !qEnvironmentVariable("TESSERACT_CMD").isEmpty())
        return;
    TARNBECK_REQUIRE(false, QStringLiteral("tesseract"));
}

} // namespace

// Qt Test calls each _data slot first, then the slot of the same name once per row. QFETCH finds a
// column by name and type, so a renamed or retyped column has to change in both places.
class TestOcrRealImages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tight_selection_data();
    void tight_selection();
    void text_on_transparent_data();
    void text_on_transparent();
    void screen_past_qt_image_limit_data();
    void screen_past_qt_image_limit();
};

// Quoted words in the row names are labels only. What a row expects is its own text column, word
// for word.
void TestOcrRealImages::tight_selection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixel_size");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("paper");
    QTest::addColumn<int>("edges");
    QTest::addColumn<int>("loose");
    const QString committee =
        QStringLiteral("The committee met on Tuesday to review the budget for the coming year.");
    const QString figures =
        QStringLiteral("Quarterly figures show steady growth in every region we serve.");
    const QString room =
        QStringLiteral("Join us at 9:30 in Room 204 for the design review of the new plant.");
    const QString yields =
        QStringLiteral("Typical yields were higher than expected, just as Joyce predicted.");
    const QString forms = QStringLiteral("Please return the signed forms before Friday afternoon.");
    const QString dejavu = QStringLiteral("DejaVu Sans");
    const QString sans = QStringLiteral("Liberation Sans");
    const QString serif = QStringLiteral("Liberation Serif");
    const QColor white(Qt::white);
    // An int, as the edges column is declared; a bare Edge would be stored as another type, hence
    // the int(TOP) in the rows.
    const int all = TOP | BOTTOM | LEFT | RIGHT;
    // Without the border each of these loses letters at the top edge.
    QTest::addRow("top, DejaVu 11 px, snug: \"luesday\"")
        << committee << dejavu << 11 << DARK_INK << white << int(TOP) << 3;
    // Here loose widens the left and right sides as well as the bottom, by 16 pixels each.
    QTest::addRow("top, Liberation Sans 16 px, room below, light on dark: \"Tne\", \"|uesday\"")
        << committee << sans << 16 << LIGHT_INK << DARK_PAPER << int(TOP) << 16;
    QTest::addRow("top, DejaVu 16 px, room below: \"Ngures\", \"steaay\"")
        << figures << dejavu << 16 << DARK_INK << white << int(TOP) << 16;
    QTest::addRow("top, Liberation Sans 11 px, light on dark: \"JOIN US at 9:50\"")
        << room << sans << 11 << LIGHT_INK << DARK_PAPER << int(TOP) << 3;
    QTest::addRow("top, DejaVu 14 px, light on dark: \"yielas\", \"preaictea\"")
        << yields << dejavu << 14 << LIGHT_INK << DARK_PAPER << int(TOP) << 3;
    QTest::addRow("top, Liberation Serif 11 px: \"betore\"")
        << forms << serif << 11 << DARK_INK << white << int(TOP) << 3;
    // With all four edges touching, tight_crop does not use loose, so its 0 has no effect.
    QTest::addRow("all four, Liberation Serif 11 px, light on dark: \"tor\"")
        << committee << serif << 11 << LIGHT_INK << DARK_PAPER << all << 0;
    QTest::addRow("all four, Liberation Serif 14 px: \"lypical\"")
        << yields << serif << 14 << DARK_INK << white << all << 0;
    QTest::addRow("all four, Liberation Sans 11 px, light on dark: \"rPiease\"")
        << forms << sans << 11 << LIGHT_INK << DARK_PAPER << all << 0;
    // Bottom and right edges do no harm by themselves; the border must not
    // do any either.
    QTest::addRow("bottom and right edges, Liberation Serif 11 px")
        << figures << serif << 11 << DARK_INK << white << int(BOTTOM | RIGHT) << 3;
}

void TestOcrRealImages::tight_selection() {
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixel_size);
    QFETCH(QColor, ink);
    QFETCH(QColor, paper);
    QFETCH(int, edges);
    QFETCH(int, loose);
    require_tesseract();
    const QImage crop = tight_crop(text, family, pixel_size, ink, paper, edges, loose);
    // The lambda gives every row a new Engine that is gone before the comparison. simplified()
    // folds line breaks and runs of blanks into single spaces, so only layout is forgiven: each
    // letter, digit and full stop must be right.
    QCOMPARE(
        [&] {
            Engine engine;
            return text_of(engine, crop);
        }()
            .simplified(),
        text);
}

void TestOcrRealImages::text_on_transparent_data() {
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QImage::Format>("format");
    QTest::addRow("black on transparent") << QColor(Qt::black) << QImage::Format_ARGB32;
    QTest::addRow("white on transparent") << QColor(Qt::white) << QImage::Format_ARGB32;
    // In premultiplied storage a fully transparent pixel has zero in its colour channels, just
    // like black ink, so alpha alone separates letters from background.
    QTest::addRow("black on transparent, premultiplied")
        << QColor(Qt::black) << QImage::Format_ARGB32_Premultiplied;
}

void TestOcrRealImages::text_on_transparent() {
    QFETCH(QColor, ink);
    QFETCH(QImage::Format, format);
    require_tesseract();
    const QString sentence = QStringLiteral("Shipping labels print on Monday");
    const QImage image = test_support::text_on_transparent(sentence, ink, {480, 60}, 22, format);
    QCOMPARE(
        [&] {
            Engine engine;
            return text_of(engine, image);
        }()
            .simplified(),
        sentence);
}

void TestOcrRealImages::screen_past_qt_image_limit_data() {
    QTest::addColumn<QImage::Format>("format");
    QTest::addRow("RGB32, handed over as it is") << QImage::Format_RGB32;
    QTest::addRow("RGB888, through the PNG trip") << QImage::Format_RGB888;
}

// At four bytes a pixel, 7000 x 5000 makes 140,000,000 bytes, against 128 * 1024 * 1024 =
// 134,217,728.
void TestOcrRealImages::screen_past_qt_image_limit() {
    QFETCH(QImage::Format, format);
    require_tesseract();
    // 35 million pixels: more than Qt's default 128 MB allocation limit
    // lets it read back in one image.
    QImage screen(7000, 5000, format);
    // A new QImage holds undefined pixels, so the fill has to come before drawing.
    screen.fill(Qt::white);
    const QString line = QStringLiteral("Every monitor of the wall shows this one line");
    QPainter painter(&screen);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(2500, 2400, 2000, 100), Qt::AlignCenter, line);
    // The painter is still in scope when the image is read below, so painting is ended by hand.
    painter.end();
    QCOMPARE(
        [&] {
            Engine engine;
            return text_of(engine, screen);
        }()
            .simplified(),
        line);
}

QTEST_MAIN(TestOcrRealImages)
#include "test_ocr_real_images.moc"
