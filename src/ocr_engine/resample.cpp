// Three-lobe Lanczos enlargement by an integer factor, separable: each
// output row is a vertical blend of input rows, then filtered horizontally.
// The weights follow ImageMagick's Lanczos filter for upscaling: output
// pixel o sits at (o + 0.5) / f - 0.5 in input coordinates, the kernel is
// cut at the image edges and renormalised, and the vertical pass comes first
// with its result clamped to 0..255, as ImageMagick does for equal factors.
#include "ocr_engine/pipeline.h"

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
    return std::min(std::max(value, 0.0f), 255.0f);
}

std::uint8_t round_grey(float value) {
    return static_cast<std::uint8_t>(clamp_grey(value) + 0.5f);
}

// Loops over blocks of this many pixels have a fixed trip count, which
// lets the compiler turn them into vector code even at -O2.
constexpr int BLOCK = 16;

// One output row of the vertical pass: a blend of up to six input rows.
void vertical_row(const GreyImage& in, const Taps& taps, float* out) {
    const auto width = static_cast<std::size_t>(in.width);
    const std::uint8_t* rows = in.pixels.data() + static_cast<std::size_t>(taps.first) * width;
    if (taps.count == TAPS) {
        const auto& w = taps.weights;
        const std::uint8_t* r[TAPS];
        for (std::size_t k = 0; k < TAPS; ++k)
            r[k] = rows + k * width;
        const auto blend = [&](std::size_t x) {
            return clamp_grey(w[0] * r[0][x] + w[1] * r[1][x] + w[2] * r[2][x] + w[3] * r[3][x] +
                              w[4] * r[4][x] + w[5] * r[5][x]);
        };
        std::size_t x = 0;
        for (; x + BLOCK <= width; x += BLOCK) {
            // Computed into a local block, which nothing else can alias.
            std::array<float, BLOCK> block;
            for (std::size_t j = 0; j < BLOCK; ++j)
                block[j] = blend(x + j);
            std::copy(block.begin(), block.end(), out + x);
        }
        for (; x < width; ++x)
            out[x] = blend(x);
        return;
    }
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
// with the output phase: each phase is a plain six-tap filter over
// consecutive inputs, computed into its own buffer and then interleaved.
template <int F>
void horizontal_row(const float* in, int width, const std::vector<Taps>& taps, std::uint8_t* out) {
    const int inner_first = static_cast<int>(LOBES);
    const int inner_stop = width - static_cast<int>(LOBES);
    if (inner_stop <= inner_first) {
        for (std::size_t o = 0; o < taps.size(); ++o)
            out[o] = round_grey(apply(taps[o], in));
        return;
    }
    const auto inner = static_cast<std::size_t>(inner_stop - inner_first);
    thread_local std::vector<float> buffer;
    buffer.resize(inner * F);
    for (int p = 0; p < F; ++p) {
        const Taps& t = taps[static_cast<std::size_t>(F * inner_first + p)];
        const auto& w = t.weights;
        const float* src = in + t.first;
        float* phase = buffer.data() + static_cast<std::size_t>(p) * inner;
        const auto filter = [&](std::size_t i) {
            return w[0] * src[i] + w[1] * src[i + 1] + w[2] * src[i + 2] + w[3] * src[i + 3] +
                   w[4] * src[i + 4] + w[5] * src[i + 5];
        };
        std::size_t i = 0;
        for (; i + BLOCK <= inner; i += BLOCK) {
            std::array<float, BLOCK> block;
            for (std::size_t j = 0; j < BLOCK; ++j)
                block[j] = filter(i + j);
            std::copy(block.begin(), block.end(), phase + i);
        }
        for (; i < inner; ++i)
            phase[i] = filter(i);
    }
    for (int o = 0; o < F * inner_first; ++o)
        out[o] = round_grey(apply(taps[static_cast<std::size_t>(o)], in));
    std::uint8_t* dst = out + F * inner_first;
    const auto interleave = [&](std::size_t i, std::uint8_t* to) {
        for (std::size_t p = 0; p < F; ++p)
            to[p] = round_grey(buffer[p * inner + i]);
    };
    std::size_t i = 0;
    for (; i + BLOCK <= inner; i += BLOCK) {
        std::array<std::uint8_t, BLOCK * F> block;
        for (std::size_t j = 0; j < BLOCK; ++j)
            interleave(i + j, block.data() + F * j);
        std::copy(block.begin(), block.end(), dst + F * i);
    }
    for (; i < inner; ++i)
        interleave(i, dst + F * i);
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
