// The image stages before Tesseract: the border of background colour, the
// compositing of transparent images, and the round trip that hands the
// captured image over, at any size.
#include "ocr_engine/pipeline.h"

#include <QColorSpace>
#include <QImageReader>
#include <QObject>
#include <QTest>
#include <random>

using namespace ocr_engine;

namespace {

GreyImage grey_image(int width, int height, std::uint8_t value) {
    return {width, height,
            std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, value)};
}

// A light or dark field with a frame of another colour on chosen pixels:
// `marks` lists (x, y, value).
struct Mark {
    int x, y;
    std::uint8_t value;
};

GreyImage marked(int width, int height, std::uint8_t field, const std::vector<Mark>& marks) {
    GreyImage image = grey_image(width, height, field);
    for (const Mark& m : marks)
        image.pixels[static_cast<std::size_t>(m.y) * width + m.x] = m.value;
    return image;
}

QImage noise(int width, int height, QImage::Format format, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random();
    }
    return image.convertToFormat(format);
}

// Ink strokes of one colour on a fully transparent field, with the soft
// edges anti-aliasing leaves.
QImage strokes_on_nothing(QRgb ink) {
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int x = 5; x < 35; ++x) {
        image.setPixel(x, 9, ink);
        image.setPixel(x, 10, ink);
        image.setPixel(x, 8, (ink & 0xffffffu) | 0x40000000u);
    }
    return image;
}

} // namespace

class TestOcrImage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void edge_median_data();
    void edge_median();
    void border_of_edge_colour_data();
    void border_of_edge_colour();

    void transparent_images_get_a_contrasting_background_data();
    void transparent_images_get_a_contrasting_background();
    void opaque_pixels_keep_their_luma_data();
    void opaque_pixels_keep_their_luma();

    void hand_over_matches_png_round_trip_data();
    void hand_over_matches_png_round_trip();
    void round_trip_past_qt_allocation_limit();
};

void TestOcrImage::edge_median_data() {
    QTest::addColumn<GreyImage>("image");
    QTest::addColumn<int>("expected");
    QTest::addRow("flat light") << grey_image(30, 8, 240) << 240;
    QTest::addRow("flat dark") << grey_image(30, 8, 20) << 20;
    // Text touching the top edge: a few dark pixels along it do not decide.
    QTest::addRow("light field, dark strokes cut by the top edge")
        << marked(30, 8, 250, {{3, 0, 10}, {4, 0, 10}, {9, 0, 30}, {15, 0, 10}, {16, 0, 10}})
        << 250;
    QTest::addRow("dark field, light strokes cut by every edge")
        << marked(12, 6, 34,
                  {{2, 0, 230}, {5, 5, 230}, {0, 3, 230}, {11, 2, 230}, {7, 0, 230}, {8, 5, 230}})
        << 34;
    // The inside does not count: only the frame is background.
    QTest::addRow("inside ignored") << marked(3, 3, 200, {{1, 1, 0}}) << 200;
    QTest::addRow("1 x 1") << grey_image(1, 1, 77) << 77;
    QTest::addRow("one column, each pixel counted once") << marked(1, 3, 90, {{0, 0, 10}}) << 90;
    QTest::addRow("one row, each pixel counted once") << marked(3, 1, 90, {{0, 0, 10}}) << 90;
    QTest::addRow("2 x 2 split evenly: the lower median")
        << marked(2, 2, 200, {{0, 0, 40}, {1, 1, 40}}) << 40;
    QTest::addRow("empty: white") << GreyImage{} << 255;
}

void TestOcrImage::edge_median() {
    QFETCH(GreyImage, image);
    QFETCH(int, expected);
    QCOMPARE(int(ocr_engine::edge_median(image)), expected);
}

void TestOcrImage::border_of_edge_colour_data() {
    QTest::addColumn<GreyImage>("image");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("colour");
    QTest::addRow("light crop, dark text at its edge, 10 px")
        << marked(20, 6, 245, {{0, 0, 12}, {1, 0, 12}, {19, 5, 12}}) << 10 << 245;
    QTest::addRow("dark crop, light text at its edge, 10 px")
        << marked(20, 6, 30, {{0, 2, 235}, {10, 0, 235}}) << 10 << 30;
    QTest::addRow("1 x 1, 10 px") << grey_image(1, 1, 128) << 10 << 128;
    QTest::addRow("1 x 4, 3 px") << grey_image(1, 4, 60) << 3 << 60;
    QTest::addRow("2 x 2, 1 px") << marked(2, 2, 180, {{1, 1, 5}}) << 1 << 180;
    QTest::addRow("no border: unchanged") << marked(5, 5, 100, {{0, 0, 3}}) << 0 << 100;
}

void TestOcrImage::border_of_edge_colour() {
    QFETCH(GreyImage, image);
    QFETCH(int, border);
    QFETCH(int, colour);
    const GreyImage out = pad_with_background(image, border);
    QCOMPARE(out.width, image.width + 2 * border);
    QCOMPARE(out.height, image.height + 2 * border);
    QCOMPARE(out.pixels.size(), std::size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const bool inside =
                x >= border && y >= border && x < border + image.width && y < border + image.height;
            const int expected = inside ? image.at(x - border, y - border) : colour;
            if (out.at(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(out.at(x, y))
                                     .arg(expected)));
        }
    }
}

void TestOcrImage::transparent_images_get_a_contrasting_background_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("background");
    QTest::addColumn<int>("stroke"); // the grey of the solid strokes
    QTest::addRow("black text on nothing: onto white")
        << strokes_on_nothing(0xff000000) << 255 << 0;
    QTest::addRow("white text on nothing: onto black")
        << strokes_on_nothing(0xffffffff) << 0 << 255;
    QTest::addRow("dark grey text on nothing: onto white")
        << strokes_on_nothing(0xff505050) << 255 << 80;
    QTest::addRow("light yellow text on nothing: onto black")
        << strokes_on_nothing(0xffffff80) << 0 << 241;
    QTest::addRow("black text, premultiplied: onto white")
        << strokes_on_nothing(0xff000000).convertToFormat(QImage::Format_ARGB32_Premultiplied)
        << 255 << 0;
    QImage nothing(20, 10, QImage::Format_ARGB32);
    nothing.fill(0x00000000u);
    QTest::addRow("nothing visible at all: white") << nothing << 255 << -1;
}

void TestOcrImage::transparent_images_get_a_contrasting_background() {
    QFETCH(QImage, image);
    QFETCH(int, background);
    QFETCH(int, stroke);
    QCOMPARE(int(contrast_background(image)), background);
    const GreyImage grey = to_grey(image);
    QCOMPARE(int(grey.at(0, 0)), background);
    if (stroke < 0)
        return;
    QCOMPARE(int(grey.at(20, 9)), stroke);
    // A quarter-opaque edge lies a quarter of the way from the background
    // to the stroke.
    const int edge = grey.at(20, 8);
    const int expected = (stroke * 64 + background * 191 + 127) / 255;
    QVERIFY2(std::abs(edge - expected) <= 1,
             qPrintable(QStringLiteral("edge %1, expected %2").arg(edge).arg(expected)));
}

void TestOcrImage::opaque_pixels_keep_their_luma_data() {
    QTest::addColumn<QImage::Format>("format");
    QTest::addRow("RGB32 screen grab") << QImage::Format_RGB32;
    QTest::addRow("opaque ARGB32") << QImage::Format_ARGB32;
    QTest::addRow("opaque premultiplied") << QImage::Format_ARGB32_Premultiplied;
}

void TestOcrImage::opaque_pixels_keep_their_luma() {
    QFETCH(QImage::Format, format);
    // Screen grabs carry no transparency: their grey bytes are the plain
    // rounded luma, whatever format they come in.
    const QImage opaque = noise(61, 17, QImage::Format_RGB32, 5);
    const GreyImage grey = to_grey(opaque.convertToFormat(format));
    for (int y = 0; y < opaque.height(); ++y) {
        for (int x = 0; x < opaque.width(); ++x) {
            const QRgb c = opaque.pixel(x, y);
            const int luma = (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c) + 500) / 1000;
            QCOMPARE(int(grey.at(x, y)), luma);
        }
    }
}

void TestOcrImage::hand_over_matches_png_round_trip_data() {
    QTest::addColumn<QImage>("image");
    for (const auto& [name, format] :
         {std::pair{"RGB32", QImage::Format_RGB32}, std::pair{"ARGB32", QImage::Format_ARGB32},
          std::pair{"Grayscale8", QImage::Format_Grayscale8},
          std::pair{"premultiplied", QImage::Format_ARGB32_Premultiplied},
          std::pair{"RGB888", QImage::Format_RGB888}, std::pair{"RGBA64", QImage::Format_RGBA64},
          std::pair{"RGB16", QImage::Format_RGB16}})
        QTest::addRow("%s noise", name) << noise(97, 61, format, 3);
    QImage grey_with_profile = noise(9, 7, QImage::Format_Grayscale8, 4);
    grey_with_profile.setColorSpace(QColorSpace::SRgb);
    QTest::addRow("grey with an RGB profile") << grey_with_profile;
    QImage cut = noise(50, 30, QImage::Format_RGB32, 6).copy(7, 3, 31, 19);
    QTest::addRow("a cut of a larger image") << cut;
}

void TestOcrImage::hand_over_matches_png_round_trip() {
    QFETCH(QImage, image);
    // Formats that PNG keeps as they are, or only unpremultiplies, are
    // handed over without the trip; either way the pixels and format are
    // those a PNG round trip gives, transparent pixels' colours included.
    const QImage handed = image_from_qimage(image);
    const QImage trip = png_round_trip(image);
    QCOMPARE(handed.format(), trip.format());
    QCOMPARE(handed.size(), trip.size());
    // Rows may end in padding bytes that hold nothing; the pixels must agree.
    const auto row_bytes = static_cast<std::size_t>(trip.width() * trip.depth() / 8);
    for (int y = 0; y < trip.height(); ++y)
        QVERIFY(std::equal(trip.constScanLine(y), trip.constScanLine(y) + row_bytes,
                           handed.constScanLine(y)));
    const GreyImage a = preprocess(handed);
    const GreyImage b = preprocess(trip);
    QVERIFY(a.pixels == b.pixels);
}

void TestOcrImage::round_trip_past_qt_allocation_limit() {
    // 6000 x 6000 decodes to 144 MB, past Qt's default 128 MB for reading
    // an image; the trip lifts the limit for itself only. RGB888 takes the
    // trip rather than being handed over.
    QImageReader::setAllocationLimit(128);
    QImage big(6000, 6000, QImage::Format_RGB888);
    big.fill(Qt::white);
    big.setPixel(5999, 5999, qRgb(1, 2, 3));
    const QImage decoded = image_from_qimage(big);
    QCOMPARE(decoded.size(), big.size());
    QCOMPARE(decoded.pixel(5999, 5999), qRgb(1, 2, 3));
    QCOMPARE(QImageReader::allocationLimit(), 128);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, image_from_qimage(QImage()));
    QCOMPARE(QImageReader::allocationLimit(), 128);
}

QTEST_MAIN(TestOcrImage)
#include "test_ocr_image.moc"
