// Pieces of ocr_engine that the tests and the benchmark reach; not for users.
#pragma once

#include "ocr_engine/engine.h"
#include "ocr_engine/grey_image.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ocr_engine {

// The recognition pipeline's stages.
QImage image_from_qimage(const QImage& qimage);                // as a PNG round trip gives it
QImage png_round_trip(const QImage& qimage);                   // through memory, any size
GreyImage preprocess(const QImage& image);                     // measured, prepared
MeasuredCrop measure_crop(const QImage& image);                // grey, measured, cleaned
GreyImage prepare(const GreyImage& grey, int factor);          // enlarged, padded
GreyImage to_grey(const QImage& image);                        // BT.601 luma, see below
int upscale_factor(int width, int height);                     // 4, 3, 2 or 1 by the longest side
GreyImage lanczos_enlarge(const GreyImage& image, int factor); // three lobes
QByteArray encode_pgm(const GreyImage& image);                 // what Tesseract reads on stdin

// The grey level that a transparent image is laid on before its luma is
// taken: white under dark visible pixels, black under light ones, judged by
// the mean luma of the pixels at least half opaque. White when nothing is
// visible. Images without alpha are laid on nothing and keep their values.
std::uint8_t contrast_background(const QImage& image);

// The border that preprocess adds around the enlarged image, in pixels as
// Tesseract sees them: text that touches the crop's edge reads badly.
inline constexpr int PAD_BORDER = 10;
// The lower median of the pixels along the image's four edges: the colour
// the text sits on. White for an empty image.
std::uint8_t edge_median(const GreyImage& image);
// The image inside a border of its edge median, `border` pixels each side.
GreyImage pad_with_background(const GreyImage& image, int border);
// The image inside a border of the given level.
GreyImage pad_with_level(const GreyImage& image, int border, std::uint8_t level);
// The level of the border that prepare gives a grey crop.
std::uint8_t border_level(const GreyImage& image);

// Limits of one run. Past them the process is killed and the run fails.
//
// Time: 300 s per megapixel sent, at least 60 s; only a hang should reach
// it. Single-threaded Tesseract 5.3 here took 395 s for a full 3840 x 2160
// screen of 15-pixel text (48 s per megapixel, the densest case measured;
// limit 2489 s), 630 s for a 7000 x 5000 page of 30-pixel text (limit
// 10500 s) and 20 s for a 3840 x 2160 screen of 30-pixel text. That leaves
// about six times the worst rate, room for a slow two-core laptop. The floor
// covers start-up and model load on small crops.
inline constexpr std::chrono::seconds MIN_TIME_LIMIT{60};
inline constexpr std::chrono::seconds TIME_LIMIT_PER_MEGAPIXEL{300};
// Output: the densest page above gave 58 KB of text and the box keeps
// 10,000 characters; 16 MiB is hundreds of such pages, yet a runaway
// writer is stopped long before it hurts.
inline constexpr qsizetype MAX_STANDARD_OUTPUT = qsizetype{16} << 20;
// Of standard error only the start is kept, for the message.
inline constexpr qsizetype MAX_STANDARD_ERROR_KEPT = qsizetype{64} << 10;
inline constexpr auto TIME_LIMIT_VARIABLE = "TARNBECK_TESSERACT_TIMEOUT";

// The time limit of a run that is sent this many bytes of image.
std::chrono::seconds time_limit_for(qsizetype image_bytes);
// The limit TARNBECK_TESSERACT_TIMEOUT sets, if it holds a valid one.
std::optional<std::chrono::seconds> time_limit_from_environment();

// What the tests reach inside an Engine.
struct EngineTestAccess {
    // Pretends a packaged or development run with the given data folder.
    static void pretend_run(Engine& engine, bool packaged, const QString& data_folder);
    static void configure(Engine& engine);
    static std::optional<QString> bundled_tesseract_path(const Engine& engine);
    static bool configured(const Engine& engine);
    static QString tesseract_program(const Engine& engine);
    // The waiting pre-started process's id, or 0 when none waits.
    static qint64 prestarted_pid(const Engine& engine);
    // The speculative run's process id, also after it ended; 0 when none.
    static qint64 speculation_pid(const Engine& engine);
};

} // namespace ocr_engine
