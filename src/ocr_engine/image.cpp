// From the captured QImage to the grey, enlarged, bordered image Tesseract
// reads.
#include "ocr_engine/pipeline.h"
#include "ocr_engine/text_height.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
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

// ITU-R BT.601 luma in thousandths of a level, and rounded to a level.
int luma_thousandths(QRgb pixel) {
    return 299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel);
}

std::uint8_t luma(QRgb pixel) {
    return static_cast<std::uint8_t>((luma_thousandths(pixel) + 500) / 1000);
}

// Pixels at least this opaque are what the eye sees of a transparent image;
// the faint edges of anti-aliased strokes do not count.
constexpr int OPAQUE_ENOUGH = 128;

// The ARGB32 image over a flat grey background, in one rounding: luma is
// linear, so blending the luma is blending the colours. An opaque pixel
// gives exactly its plain luma.
void composite_grey(const QImage& argb, std::uint8_t background, GreyImage& grey) {
    const auto width = static_cast<std::size_t>(grey.width);
    const std::int64_t under = std::int64_t{background} * 1000;
    for (int y = 0; y < grey.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::uint8_t* out = grey.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const int alpha = qAlpha(line[x]);
            const std::int64_t blended =
                std::int64_t{luma_thousandths(line[x])} * alpha + under * (255 - alpha);
            out[x] = static_cast<std::uint8_t>((blended + 127500) / 255000);
        }
    }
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

bool png_keeps_as_is(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_Grayscale8;
}

// Lifts Qt's image allocation limit for as long as it lives, then puts the
// caller's limit back. The limit is global: this relies on recognition
// running on one thread, as it does.
class AllocationLimitLifted {
public:
    AllocationLimitLifted()
        : saved(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(0);
    }
    ~AllocationLimitLifted() { QImageReader::setAllocationLimit(saved); }
    AllocationLimitLifted(const AllocationLimitLifted&) = delete;
    AllocationLimitLifted& operator=(const AllocationLimitLifted&) = delete;

private:
    int saved;
};

} // namespace

QImage png_round_trip(const QImage& qimage) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    without_grey_profile(qimage).save(&buffer, "PNG", FASTEST_PNG_QUALITY);
    buffer.close();
    // The bytes are our own image's, already in memory: Qt's guard against
    // huge files (128 MB, some 33 million pixels) has nothing to guard here.
    const AllocationLimitLifted lifted;
    QImage decoded;
    if (!decoded.loadFromData(png, "PNG"))
        throw std::runtime_error("The image could not be prepared for recognition (it is empty "
                                 "or could not be encoded).");
    return decoded;
}

QImage image_from_qimage(const QImage& qimage) {
    // PNG gives these formats back as they are, or unpremultiplied as
    // convertToFormat does it, so the trip is skipped: for a screen of 35
    // million pixels it costs a second and two more copies.
    if (!qimage.isNull() && png_keeps_as_is(qimage.format()))
        return qimage;
    if (!qimage.isNull() && qimage.format() == QImage::Format_ARGB32_Premultiplied)
        return qimage.convertToFormat(QImage::Format_ARGB32);
    return png_round_trip(qimage);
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
    // Both formats hold 0xAARRGGBB with unscaled colour. Anything else
    // (premultiplied, palette, 16-bit) is brought to that form first.
    const bool direct =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    const QImage source = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    if (image.hasAlphaChannel()) {
        composite_grey(source, contrast_background(source), grey);
        return grey;
    }
    for (int y = 0; y < grey.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        std::uint8_t* out = grey.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = luma(line[x]);
    }
    return grey;
}

std::uint8_t contrast_background(const QImage& image) {
    const QImage source = image.format() == QImage::Format_ARGB32 || !image.hasAlphaChannel()
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32);
    const bool alpha = source.hasAlphaChannel();
    std::int64_t sum = 0; // luma in thousandths
    std::int64_t count = 0;
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            if (alpha && qAlpha(line[x]) < OPAQUE_ENOUGH)
                continue;
            sum += luma_thousandths(line[x]);
            ++count;
        }
    }
    // Nothing visible: white, as most pages are.
    if (count == 0)
        return 255;
    return sum < count * 128 * 1000 ? 255 : 0;
}

int upscale_factor(int width, int height) {
    const int longest = std::max(width, height);
    for (const FactorStep& step : FACTOR_STEPS) {
        if (longest < step.below)
            return step.factor;
    }
    return 1;
}

MeasuredCrop measure_crop(const QImage& image) {
    MeasuredCrop crop{to_grey(image), 1, false};
    const TextMeasure text = measure_text(crop.grey);
    crop.factor = factor_for_text_height(text.height, crop.grey.width, crop.grey.height);
    crop.gapped_rows = text.gapped_rows;
    if (text.height)
        crop.grey = without_long_lines(crop.grey, *text.height);
    return crop;
}

GreyImage prepare(const GreyImage& grey, int factor) {
    // The border comes after the enlargement, at the size Tesseract reads,
    // so that it is the same whatever the factor.
    const std::uint8_t level = border_level(grey);
    if (factor == 1) // large images: no copy of the grey image on the way
        return pad_with_level(grey, PAD_BORDER, level);
    return pad_with_level(lanczos_enlarge(grey, factor), PAD_BORDER, level);
}

GreyImage preprocess(const QImage& image) {
    const MeasuredCrop crop = measure_crop(image);
    return prepare(crop.grey, crop.factor);
}

QByteArray encode_pgm(const GreyImage& image) {
    QByteArray pgm = "P5\n" + QByteArray::number(image.width) + ' ' +
                     QByteArray::number(image.height) + "\n255\n";
    pgm.append(reinterpret_cast<const char*>(image.pixels.data()),
               static_cast<qsizetype>(image.pixels.size()));
    return pgm;
}

} // namespace ocr_engine
