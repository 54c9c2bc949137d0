// Three-lobe Lanczos enlargement by an integer factor, separable: each
// output row is a vertical blend of input rows, then filtered horizontally.
// The weights follow ImageMagick's Lanczos filter for upscaling: output
// pixel o sits at (o + 0.5) / f - 0.5 in input coordinates, the kernel is
// cut at the image edges and renormalised, and the vertical pass comes first
// with its result clamped to 0..255, as ImageMagick does for equal factors.
#include "ocr_engine_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace ocr_engine {

namespace {

// Three lobes each side: for enlargement every output sees six inputs.
constexpr int TAPS = 6;
constexpr double LOBES = 3.0;

double sinc(double x) {
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos(double x) {
    x = std::abs(x);
    return x < LOBES ? sinc(x) * sinc(x / LOBES) : 0.0;
}

// The inputs of one output position along one axis.
struct Taps {
    int first = 0;
    int count = 0;
    std::array<float, TAPS> weights{};
};

std::vector<Taps> axis_taps(int size, int factor) {
    std::vector<Taps> all(static_cast<std::size_t>(size) * static_cast<std::size_t>(factor));
    for (std::size_t o = 0; o < all.size(); ++o) {
        // Input pixel j covers [j, j + 1); the epsilon breaks ties the same
        // way ImageMagick does when an output centre falls on an input one.
        const double centre = (static_cast<double>(o) + 0.5) / factor + 1e-12;
        const int first = std::max(static_cast<int>(centre - LOBES + 0.5), 0);
        const int stop = std::min(static_cast<int>(centre + LOBES + 0.5), size);
        Taps& taps = all[o];
        taps.first = first;
        taps.count = std::min(stop - first, TAPS);
        std::array<double, TAPS> weights{};
        double sum = 0.0;
        for (int k = 0; k < taps.count; ++k) {
            weights[static_cast<std::size_t>(k)] = lanczos(first + k + 0.5 - centre);
            sum += weights[static_cast<std::size_t>(k)];
        }
        for (int k = 0; k < taps.count; ++k)
            taps.weights[static_cast<std::size_t>(k)] =
                static_cast<float>(weights[static_cast<std::size_t>(k)] / sum);
    }
    return all;
}

float clamp_grey(float value) {
    return std::clamp(value, 0.0f, 255.0f);
}

std::uint8_t round_grey(float value) {
    return static_cast<std::uint8_t>(clamp_grey(value) + 0.5f);
}

// One output row of the vertical pass: a blend of up to six input rows.
void vertical_row(const GreyImage& in, const Taps& taps, float* out) {
    const auto width = static_cast<std::size_t>(in.width);
    const std::uint8_t* rows = in.pixels.data() + static_cast<std::size_t>(taps.first) * width;
    std::fill(out, out + width, 0.0f);
    for (int k = 0; k < taps.count; ++k) {
        const std::uint8_t* row = rows + static_cast<std::size_t>(k) * width;
        const float w = taps.weights[static_cast<std::size_t>(k)];
        for (std::size_t x = 0; x < width; ++x)
            out[x] += w * static_cast<float>(row[x]);
    }
    for (std::size_t x = 0; x < width; ++x)
        out[x] = clamp_grey(out[x]);
}

float apply(const Taps& taps, const float* in) {
    const float* src = in + taps.first;
    float sum = 0.0f;
    for (int k = 0; k < taps.count; ++k)
        sum += taps.weights[static_cast<std::size_t>(k)] * src[k];
    return sum;
}

// The horizontal pass over one row. Away from the edges the weights repeat
// with the output phase, so the loop runs on F fixed sets of six weights.
template <int F>
void horizontal_row(const float* in, int width, const std::vector<Taps>& taps, std::uint8_t* out) {
    const int inner_first = LOBES;
    const int inner_stop = width - static_cast<int>(LOBES);
    if (inner_stop <= inner_first) {
        for (std::size_t o = 0; o < taps.size(); ++o)
            out[o] = round_grey(apply(taps[o], in));
        return;
    }
    std::array<std::array<float, TAPS>, F> weights;
    std::array<int, F> offset;
    for (int p = 0; p < F; ++p) {
        const Taps& t = taps[static_cast<std::size_t>(F * inner_first + p)];
        weights[static_cast<std::size_t>(p)] = t.weights;
        offset[static_cast<std::size_t>(p)] = t.first - inner_first;
    }
    for (int o = 0; o < F * inner_first; ++o)
        out[o] = round_grey(apply(taps[static_cast<std::size_t>(o)], in));
    for (int i = inner_first; i < inner_stop; ++i) {
        std::uint8_t* dst = out + F * i;
        for (int p = 0; p < F; ++p) {
            const float* src = in + i + offset[static_cast<std::size_t>(p)];
            const auto& w = weights[static_cast<std::size_t>(p)];
            const float sum = w[0] * src[0] + w[1] * src[1] + w[2] * src[2] + w[3] * src[3] +
                              w[4] * src[4] + w[5] * src[5];
            dst[p] = round_grey(sum);
        }
    }
    for (auto o = static_cast<std::size_t>(F * inner_stop); o < taps.size(); ++o)
        out[o] = round_grey(apply(taps[o], in));
}

using RowFilter = void (*)(const float*, int, const std::vector<Taps>&, std::uint8_t*);

RowFilter horizontal_filter(int factor) {
    switch (factor) {
    case 2:
        return horizontal_row<2>;
    case 3:
        return horizontal_row<3>;
    case 4:
        return horizontal_row<4>;
    default:
        throw std::invalid_argument("Lanczos enlargement supports factors 2 to 4");
    }
}

} // namespace

GreyImage lanczos_enlarge(const GreyImage& image, int factor) {
    if (factor == 1)
        return image;
    const RowFilter filter = horizontal_filter(factor);
    GreyImage out;
    out.width = image.width * factor;
    out.height = image.height * factor;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    if (out.pixels.empty())
        return out;
    const std::vector<Taps> row_taps = axis_taps(image.height, factor);
    const std::vector<Taps> column_taps = axis_taps(image.width, factor);
    std::vector<float> blended(static_cast<std::size_t>(image.width));
    for (int y = 0; y < out.height; ++y) {
        vertical_row(image, row_taps[static_cast<std::size_t>(y)], blended.data());
        filter(blended.data(), image.width, column_taps,
               out.pixels.data() +
                   static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width));
    }
    return out;
}

} // namespace ocr_engine
