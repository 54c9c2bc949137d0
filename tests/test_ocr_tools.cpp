// Text recognition against the real outside programs: Tesseract reads text
// that the test draws, and the Lanczos enlargement agrees with ImageMagick.
#include "ocr_engine/engine.h"
#include "ocr_engine/pipeline.h"
#include "recognise_now.h"
#include "test_support.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <random>

using namespace ocr_engine;
using namespace recognise_now;

namespace {

// Dark text on a light window, or light text on a dark one, as a screen
// grab would give it.
QImage render_text(const QString& text, int pixel_size, QColor ink, QColor paper) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixel_size);
    const QFontMetrics metrics(font);
    const int margin = pixel_size;
    // The size follows the text's own advance and height plus a margin all round, so no letter is
    // cut off at any pixel size.
    QImage image(metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 2 * margin,
                 QImage::Format_RGB32);
    image.fill(paper);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(margin, margin + metrics.ascent(), text);
    return image;
}

QStringList words(const QString& text) {
    // Everything but a to z separates words, digits and punctuation included: "Room 204, left"
    // becomes room and left. The comparison therefore ignores case, punctuation and line breaks
    // but keeps spelling and word order.
    static const QRegularExpression separators(QStringLiteral("[^a-z]+"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

// Text-like content: flat areas, hard black and white strokes, and noise.
GreyImage test_pattern(int width, int height, unsigned seed) {
    // A fixed seed makes the same pattern on every run, since the number sequence of std::mt19937
    // is laid down by the standard.
    std::mt19937 random(seed);
    GreyImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t value = 0;
            // In row 0, x = 0 is white by the first rule; x = 5 misses it but 35 % 11 = 2 makes it
            // black; x = 6 gives 42 % 11 = 9 and takes noise. Random numbers are drawn only in
            // that last case, so changing either rule shifts all the noise after it.
            if ((x / 5 + y / 7) % 3 == 0)
                value = 255;
            else if ((x * 7 + y * 3) % 11 < 3)
                value = 0;
            else
                value = static_cast<std::uint8_t>(random() & 0xff);
            image.pixels[std::size_t(y) * width + x] = value;
        }
    }
    return image;
}

} // namespace

// The two tests rely on different programs, and each asks for its own with TARNBECK_REQUIRE before
// doing any work.
class TestOcrTools : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enlargement_matches_imagemagick_data();
    void enlargement_matches_imagemagick();
    void tesseract_reads_rendered_text_data();
    void tesseract_reads_rendered_text();
};

void TestOcrTools::enlargement_matches_imagemagick_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("factor");
    // One size is wide and one is tall, so mixing up rows and columns would show at every factor.
    for (const int factor : {2, 3, 4}) {
        QTest::addRow("37 x 23, x%d", factor) << QSize(37, 23) << factor;
        QTest::addRow("13 x 61, x%d", factor) << QSize(13, 61) << factor;
    }
}

void TestOcrTools::enlargement_matches_imagemagick() {
    QFETCH(QSize, size);
    QFETCH(int, factor);
    const QString convert = test_support::find_program(QStringLiteral("convert"));
    TARNBECK_REQUIRE(!convert.isEmpty(), QStringLiteral("ImageMagick (convert)"));

    const GreyImage image = test_pattern(size.width(), size.height(), 11);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.pgm"));
    const QString out = dir.filePath(QStringLiteral("out.pgm"));
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encode_pgm(image));
    // Closing flushes the buffered bytes, which must be on disk before convert opens the file.
    file.close();
    // The exclamation mark tells ImageMagick to take the size exactly and not to fit it to the
    // aspect ratio.
    const QString geometry =
        QStringLiteral("%1x%2!").arg(size.width() * factor).arg(size.height() * factor);
    const auto result =
        test_support::run(convert, {in, QStringLiteral("-filter"), QStringLiteral("Lanczos"),
                                    QStringLiteral("-resize"), geometry, QStringLiteral("-depth"),
                                    QStringLiteral("8"), out});
    // Without this check, a convert that did not run or failed would only show up below as a
    // picture of the wrong size.
    QVERIFY2(result.finished && result.exit_code == 0, result.err.constData());
    // Grayscale8 has one byte per pixel, so constScanLine(y)[x] below is the grey level itself. A
    // file that cannot be read gives a null image, which the size check stops.
    const QImage oracle = QImage(out, "PGM").convertToFormat(QImage::Format_Grayscale8);
    QCOMPARE(oracle.size(), size * factor);

    const GreyImage ours = lanczos_enlarge(image, factor);
    // Away from the borders (where the kernel is cut) the two must agree
    // to one grey level; the border is reported, not required.
    const int margin = 4 * factor;
    // The margin still leaves an inside in the narrowest case: 13 columns at x4 become 52, and 16
    // off each side leave 20.
    int inner_worst = 0;
    int border_worst = 0;
    for (int y = 0; y < oracle.height(); ++y) {
        for (int x = 0; x < oracle.width(); ++x) {
            const int diff = std::abs(int(ours.at(x, y)) - int(oracle.constScanLine(y)[x]));
            // A pixel is inner only if it keeps the margin from all four borders; otherwise its
            // difference goes to border_worst, which appears in the message but decides nothing.
            const bool inner = x >= margin && y >= margin && x < oracle.width() - margin &&
                               y < oracle.height() - margin;
            (inner ? inner_worst : border_worst) =
                std::max(inner ? inner_worst : border_worst, diff);
        }
    }
    QVERIFY2(
        inner_worst <= 1,
        qPrintable(
            QStringLiteral("inner difference %1, border %2").arg(inner_worst).arg(border_worst)));
}

void TestOcrTools::tesseract_reads_rendered_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixel_size");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("paper");
    const QColor dark_ink(0x1e, 0x23, 0x28);
    const QColor light_ink(0xe8, 0xe8, 0xe8);
    const QColor light_paper(Qt::white);
    const QColor dark_paper(0x20, 0x22, 0x25);
    const QString sentence = QStringLiteral("Quarterly figures show steady growth");
    // Each size is read in both themes, because the pipeline has to handle light text on dark
    // paper as well as the reverse.
    for (const int size : {11, 14, 20, 36}) {
        QTest::addRow("light theme, %d px", size) << sentence << size << dark_ink << light_paper;
        QTest::addRow("dark theme, %d px", size) << sentence << size << light_ink << dark_paper;
    }
    QTest::addRow("self-test size line, 760 wide")
        << QStringLiteral("The five boxing wizards jump quickly over lazy dogs") << 28 << dark_ink
        << light_paper;
}

void TestOcrTools::tesseract_reads_rendered_text() {
    QFETCH(QString, text);
    QFETCH(int, pixel_size);
    QFETCH(QColor, ink);
    QFETCH(QColor, paper);
    TARNBECK_REQUIRE(!test_support::find_program(QStringLiteral("tesseract")).isEmpty() ||
                         !qEnvironmentVariable("TESSERACT_CMD").isEmpty(),
                     QStringLiteral("tesseract"));
    const QImage image = render_text(text, pixel_size, ink, paper);
    Engine engine;
    const QString recognised = text_of(engine, image);
    // Compares lists of words, so a wrong letter, a missing word or a split word fails, while case
    // and punctuation do not matter.
    QCOMPARE(words(recognised), words(text));
}

QTEST_MAIN(TestOcrTools)
#include "test_ocr_tools.moc"
