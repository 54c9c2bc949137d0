// Pieces of ocr_engine that the tests and the benchmark reach; not for users.
#pragma once

#include "ocr_engine.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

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

// Tesseract location: chooses the program once per run, throws
// OcrUnavailableError when none is found (and searches again next time).
void configure_tesseract();
std::optional<QString> bundled_tesseract_path();

// The recognition pipeline's stages.
QImage image_from_qimage(const QImage& qimage);                // as a PNG round trip gives it
QImage png_round_trip(const QImage& qimage);                   // through memory, any size
GreyImage preprocess(const QImage& image);                     // grey, enlarged, padded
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

// One Tesseract run: started with the given options (none, or "--psm 6"),
// then handed the image on stdin. Starting throws OcrUnavailableError when
// the program cannot be started; finishing throws TesseractError.
std::unique_ptr<QProcess> start_tesseract(const QString& program, const QStringList& options);
void hand_image(QProcess& process, const QByteArray& image);
QString finish_tesseract(QProcess& process);

// Test hooks. Each search test starts from a fresh process's state, since
// the search is once-only by design.
void reset_for_test();
// Pretends a packaged or development run with the given data folder.
void pretend_run_for_test(bool packaged, const QString& data_folder);
bool configured_for_test();
QString tesseract_program_for_test();
// The waiting pre-started process's id, or 0 when none waits.
qint64 prestarted_pid_for_test();

} // namespace ocr_engine
