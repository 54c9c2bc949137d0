// From the captured QImage to the grey, enlarged image Tesseract reads.
#include "ocr_engine_internal.h"

#include <QBuffer>
#include <QColorSpace>
#include <stdexcept>

namespace ocr_engine {

namespace {

// Qt maps PNG "quality" to the zlib level; 100 is level 0, the fastest,
// and PNG stays lossless at every level.
constexpr int FASTEST_PNG_QUALITY = 100;

struct FactorStep {
    int below; // longest side less than this...
    int factor;
};
constexpr FactorStep FACTOR_STEPS[] = {{400, 4}, {800, 3}, {1600, 2}};

// ITU-R BT.601 luma, rounded to the nearest level.
std::uint8_t luma(QRgb pixel) {
    const int sum = 299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel);
    return static_cast<std::uint8_t>((sum + 500) / 1000);
}

// A grey image read from a file may carry an RGB colour profile, which PNG
// cannot store with grey pixels (libpng warns); the profile does not change
// the pixel values, so it is left out.
QImage without_grey_profile(const QImage& qimage) {
    const bool grey = qimage.format() == QImage::Format_Grayscale8 ||
                      qimage.format() == QImage::Format_Grayscale16;
    if (!grey || !qimage.colorSpace().isValid())
        return qimage;
    QImage plain = qimage;
    plain.setColorSpace(QColorSpace());
    return plain;
}

} // namespace

QImage image_from_qimage(const QImage& qimage) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    without_grey_profile(qimage).save(&buffer, "PNG", FASTEST_PNG_QUALITY);
    buffer.close();
    QImage decoded;
    if (!decoded.loadFromData(png, "PNG"))
        throw std::runtime_error("The image could not be prepared for recognition (it is empty "
                                 "or could not be encoded).");
    return decoded;
}

GreyImage to_grey(const QImage& image) {
    GreyImage grey;
    grey.width = image.width();
    grey.height = image.height();
    grey.pixels.resize(static_cast<std::size_t>(grey.width) *
                       static_cast<std::size_t>(grey.height));
    const auto width = static_cast<std::size_t>(grey.width);
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < grey.height; ++y)
            std::copy_n(image.constScanLine(y), width,
                        grey.pixels.data() + static_cast<std::size_t>(y) * width);
        return grey;
    }
    // Both formats hold 0xAARRGGBB with unscaled colour; the alpha byte is
    // simply not read. Anything else (premultiplied, palette, 16-bit) is
    // brought to that form first.
    const bool direct =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    const QImage source = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        std::uint8_t* out = grey.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = luma(line[x]);
    }
    return grey;
}

int upscale_factor(int width, int height) {
    const int longest = std::max(width, height);
    for (const FactorStep& step : FACTOR_STEPS) {
        if (longest < step.below)
            return step.factor;
    }
    return 1;
}

GreyImage preprocess(const QImage& image) {
    GreyImage grey = to_grey(image);
    const int factor = upscale_factor(grey.width, grey.height);
    if (factor == 1)
        return grey;
    return lanczos_enlarge(grey, factor);
}

QByteArray encode_pgm(const GreyImage& image) {
    QByteArray pgm = "P5\n" + QByteArray::number(image.width) + ' ' +
                     QByteArray::number(image.height) + "\n255\n";
    pgm.append(reinterpret_cast<const char*>(image.pixels.data()),
               static_cast<qsizetype>(image.pixels.size()));
    return pgm;
}

} // namespace ocr_engine
