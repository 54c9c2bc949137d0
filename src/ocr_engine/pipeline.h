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
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;
class QProcess;

namespace ocr_engine {

// A crop ready for its passes: grey, its long lines painted over, and the
// factor its text height asks for.
struct MeasuredCrop {
    GreyImage grey;
    int factor = 1;
};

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

// How Engine::cancel reaches the wait of a run: the wait puts its loop in
// *loop while it runs and ends early when *requested becomes true.
struct Interruption {
    QEventLoop** loop = nullptr;
    const bool* requested = nullptr;
};

// One Tesseract run: started with the given options (none, or "--psm 6"),
// then handed the image on stdin. Starting throws OcrUnavailableError when
// the program cannot be started. Finishing waits in a local event loop that
// excludes user input, and throws TesseractError when the run fails, passes
// its time limit or its output cap, or RecognitionCancelled when interrupted.
std::unique_ptr<QProcess> start_tesseract(const QString& program, const QStringList& options);
void hand_image(QProcess& process, const QByteArray& image);
QString finish_tesseract(QProcess& process, std::chrono::seconds limit,
                         const Interruption& interruption = {});
// Kills the process if it still runs and reaps it; null does nothing.
void end_tesseract(std::unique_ptr<QProcess> process);

// Watches one run from the moment it has its image: keeps the start of its
// error output, ends it at its output cap or time limit, and notes how it
// ended. It works from whatever event loop runs, so a run that nobody waits
// for yet is drained and bounded all the same. The process must outlive it.
class RunWatch {
public:
    RunWatch(QProcess& process, std::chrono::seconds limit);
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    // Whether the run has ended: finished, or stopped at a limit.
    bool ended() const { return end.has_value(); }
    // Waits for the end, then gives the text or throws, as finish_tesseract.
    QString finish(const Interruption& interruption);

private:
    enum class End { finished, timed_out, too_much_output, cancelled };

    void stop(End why);
    End wait(const Interruption& interruption);

    QProcess& process;
    const std::chrono::seconds limit;
    QByteArray standard_error;
    std::optional<End> end;
    QEventLoop* loop = nullptr;
    // Holds the connections, so none outlives the watch.
    QObject context;
    QTimer timer;
};

// A first run started on the crop the selection would deliver if the user
// let go now, ahead of the release.
struct Speculation {
    Speculation() = default;
    Speculation(const Speculation&) = delete;
    Speculation& operator=(const Speculation&) = delete;
    // Ends and reaps its process.
    ~Speculation();

    QImage crop;
    QByteArray image; // what Tesseract was sent
    qint64 pid = 0;
    std::unique_ptr<QProcess> process;
    std::unique_ptr<RunWatch> watch; // after the process: destroyed first
};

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
