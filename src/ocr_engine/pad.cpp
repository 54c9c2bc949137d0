// A border of the image's own background around the text. Tesseract reads
// glyphs that touch the image edge badly (a cut-off "T" becomes "l"), and
// people drag their selection tightly around the words.
#include "ocr_engine/pipeline.h"
#include "ocr_engine/text_height.h"

#include <algorithm>
#include <array>

namespace ocr_engine {

std::uint8_t edge_median(const GreyImage& image) {
    if (image.width <= 0 || image.height <= 0)
        return 255;
    std::array<std::size_t, 256> counts{};
    const auto count_row = [&](int y) {
        for (int x = 0; x < image.width; ++x)
            ++counts[image.at(x, y)];
    };
    count_row(0);
    if (image.height > 1)
        count_row(image.height - 1);
    for (int y = 1; y < image.height - 1; ++y) {
        ++counts[image.at(0, y)];
        if (image.width > 1)
            ++counts[image.at(image.width - 1, y)];
    }
    std::size_t total = 0;
    for (const std::size_t count : counts)
        total += count;
    // The lower median: the first level at which half the edge is reached.
    const std::size_t half = (total + 1) / 2;
    std::size_t seen = 0;
    for (std::size_t level = 0; level < counts.size(); ++level) {
        seen += counts[level];
        if (seen >= half)
            return static_cast<std::uint8_t>(level);
    }
    return 255;
}

std::uint8_t border_level(const GreyImage& image) {
    return most_frequent_level(histogram(image));
}

GreyImage pad_with_background(const GreyImage& image, int border) {
    return pad_with_level(image, border, edge_median(image));
}

GreyImage pad_with_level(const GreyImage& image, int border, std::uint8_t level) {
    if (border <= 0 || image.width <= 0 || image.height <= 0)
        return image;
    GreyImage out;
    out.width = image.width + 2 * border;
    out.height = image.height + 2 * border;
    const auto out_width = static_cast<std::size_t>(out.width);
    const auto in_width = static_cast<std::size_t>(image.width);
    out.pixels.assign(out_width * static_cast<std::size_t>(out.height), level);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.data() + static_cast<std::size_t>(y) * in_width, in_width,
                    out.pixels.data() + static_cast<std::size_t>(y + border) * out_width +
                        static_cast<std::size_t>(border));
    return out;
}

} // namespace ocr_engine
