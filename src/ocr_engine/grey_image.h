// The 8-bit grey image that the recognition pipeline works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ocr_engine {

// An 8-bit grey image, rows without padding.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// A crop ready for its passes: grey, its long lines painted over, and the
// factor its text height asks for.
struct MeasuredCrop {
    GreyImage grey;
    int factor = 1;
    // Rows of glyphs with wide gaps, as tables have (see measure_text).
    bool gapped_rows = false;
};

} // namespace ocr_engine
