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

} // namespace ocr_engine
