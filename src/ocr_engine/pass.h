// One reading of one preprocessed grey image with given Tesseract options:
// a large image is cut into parts (ocr_engine/cuts.h) that several
// Tesseract processes read at once, and their outputs are joined in reading
// order. Small images go to one process, whole. For the engine, the tests
// and the benchmark.
#pragma once

#include "ocr_engine/cuts.h"
#include "ocr_engine/pipeline.h"
#include "ocr_engine/recognition.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace ocr_engine {

class TesseractRun;

// Below this many pixels sent, an image is read whole by one process: a
// 760 x 120 crop at three times its size (0.82 million) keeps the road of
// small crops, with its pre-started process and reading ahead. Parallel
// reading pays from about 0.3 million pixels (bench_pages).
inline constexpr std::int64_t PARALLEL_MIN_PIXELS = 1'000'000;
// The least work, in pixels of text lines, worth a process of its own:
// about two full lines of 14-pixel text across a 1600-pixel page.
inline constexpr std::int64_t MIN_PART_COST = 30'000;
// One Tesseract's peak memory, measured with 5.3 and one thread: 35 MB
// for a line, 54 MB for 0.6 million pixels, 71 MB for 1.7 million and
// 160 MB for a whole 3840 x 2160 screen; a margin above that line.
inline constexpr std::int64_t PROCESS_MEMORY_BASE = 48'000'000;
inline constexpr std::int64_t PROCESS_MEMORY_PER_PIXEL = 16;

// The most pixels an enlargement may send: past about a 3840 x 2160 screen
// at twice its size (33 million), more pixels stop paying. On rendered
// pages of 11 to 16-pixel text (bench_pages --budget) twice the size
// brought the error rate of 11 and 13-pixel text from 0.1-0.2 % to 0-0.04 %,
// three and four times brought nothing more or lost a little, and took
// longer.
inline constexpr std::int64_t ENLARGEMENT_BUDGET_PIXELS = 40'000'000;

// The largest factor up to `wanted` whose enlargement of a width x height
// image stays within the budget; at least 1.
int factor_within_budget(int width, int height, int wanted);

struct PassOptions {
    QStringList tesseract_options; // such as --psm 4; none for the defaults
    bool tsv = false;              // also give Tesseract's TSV
    // Each part's time limit, by the bytes it is sent.
    std::function<std::chrono::seconds(qsizetype image_bytes)> time_limit = time_limit_for;
    // At most this many processes; zero for as many as cores and memory allow.
    int max_processes = 0;
};

struct PassOutput {
    QString text; // as Tesseract writes it; parts joined, untrimmed
    QString tsv;  // when asked: one header, boxes in the whole image's pixels
};

// How many processes may read at once: the cores, as long as each may
// have the memory it needs for a part of this many pixels.
int parallel_processes(std::int64_t part_pixels);

// The command line after the image and output names.
QStringList tesseract_arguments(const PassOptions& options);

// The image inside rect, with a border of its background all round.
GreyImage part_image(const GreyImage& image, const QRect& rect);

// The outputs of the parts, in order, as one; boxes moved by each part's
// offset in the whole image (its rect's corner less the border).
PassOutput join_outputs(const std::vector<PassOutput>& outputs, const std::vector<Part>& parts,
                        QSize whole);

class Pass : public QObject {
    Q_OBJECT
public:
    // Processes in `waiting` were started with tesseract_arguments(options)
    // and wait for their image; they are used first, and those left over
    // are ended with the pass.
    Pass(QString program, GreyImage image, PassOptions options,
         std::vector<std::unique_ptr<QProcess>> waiting = {}, QObject* parent = nullptr);
    // Ends and reaps every process still running.
    ~Pass() override;

    // Starts the processes; from then on one of finished and failed comes,
    // from the event loop, unless cancelled first. Receivers that delete
    // the pass use deleteLater.
    void start();
    // Kills and reaps every process; no signal comes after.
    void cancel();

    int part_count() const { return static_cast<int>(parts.size()); }
    int parts_done() const { return done; }

Q_SIGNALS:
    void progressed(int done, int total);
    void finished(const ocr_engine::PassOutput& output);
    // The first part to fail, with its failure.
    void failed(const ocr_engine::Failure& failure);

public:
    // The process of the first part, 0 before the start.
    qint64 first_pid() const { return first_process; }
    // A process still reading, 0 when none is.
    qint64 running_pid() const;

private:
    void on_run_finished(std::size_t index, const QString& output);
    void fail(const Failure& failure);
    void end_all();

    const QString program;
    const GreyImage image;
    const PassOptions options;
    std::vector<std::unique_ptr<QProcess>> waiting;
    std::vector<Part> parts;
    std::vector<std::unique_ptr<TesseractRun>> runs; // null once ended
    std::vector<PassOutput> outputs;
    qint64 first_process = 0;
    int done = 0;
    bool over = false;
};

} // namespace ocr_engine
