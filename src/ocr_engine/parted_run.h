// One Tesseract reading of one prepared grey image with given options,
// whole or in parts: a large image is cut (ocr_engine/cuts.h) into parts
// that several Tesseract processes read at once, and their outputs are
// joined in reading order into the output one process would have written.
// Small images go whole to one process, as ever.
#pragma once

#include "ocr_engine/cuts.h"
#include "ocr_engine/grey_image.h"
#include "ocr_engine/recognition.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QProcess;

namespace ocr_engine {

class TesseractRun;

// Below this many pixels sent, an image is read whole by one process: a
// 760 x 120 crop at four times its size (1.5 million) keeps the road of
// small crops, with its pre-started process and reading ahead, which has
// its text ready at the release. Reading in parts would pay from about 0.3
// million pixels (0.56 s against 0.17 s in 8 parts).
inline constexpr std::int64_t PARALLEL_MIN_PIXELS = 2'000'000;
// The least work, in pixels of text lines, worth a process of its own:
// about two full lines of 14-pixel text across a 1600-pixel page.
inline constexpr std::int64_t MIN_PART_COST = 30'000;
// One Tesseract's peak memory, measured with 5.3 and one thread: 35 MB
// for a line, 54 MB for 0.6 million pixels of 15-pixel text, 166 MB for a
// whole 3840 x 2160 screen of it; enlarged text takes more, 152 MB for 1.5
// million pixels at four times, 230 MB for 2.1 million at twice. The
// line through the most costly.
inline constexpr std::int64_t PROCESS_MEMORY_BASE = 48'000'000;
inline constexpr std::int64_t PROCESS_MEMORY_PER_PIXEL = 96;

// How many processes may read at once: the cores, as long as each may
// have the memory it needs for its share of this many pixels.
int parallel_processes(std::int64_t pixels);

// The image inside rect, with a border of its background all round.
GreyImage part_image(const GreyImage& image, const QRect& rect);

// The outputs of the parts, in order, as one process would have written
// them for the whole image: with the "tsv" config, one TSV table first
// (one header, one page row, the parts' boxes moved by each part's offset
// in the whole image and their blocks numbered on), then the texts, joined
// by a line break or a blank line as the gap between the parts asks.
QString join_outputs(const std::vector<QString>& outputs, const std::vector<Part>& parts,
                     QSize whole, bool tsv);

using TimeLimit = std::function<std::chrono::seconds(qsizetype image_bytes)>;

class PartedRun : public QObject {
    Q_OBJECT
public:
    // `options` follow "stdin stdout" on Tesseract's command line. Processes
    // in `waiting` were started with them and wait for their image; they
    // are used first, and those left over are ended. At most
    // `max_processes` read at once, zero for as many as cores and memory
    // allow.
    PartedRun(QString program, GreyImage image, QStringList options, TimeLimit limit,
              std::vector<std::unique_ptr<QProcess>> waiting = {}, int max_processes = 0,
              QObject* parent = nullptr);
    // Ends and reaps every process still running.
    ~PartedRun() override;
    PartedRun(const PartedRun&) = delete;
    PartedRun& operator=(const PartedRun&) = delete;

    // Starts the processes; from then on one of finished and failed comes,
    // from the event loop, unless cancelled first. Receivers that delete
    // the run use deleteLater.
    void start();
    // Kills and reaps every process; no signal comes after.
    void cancel();

    int part_count() const { return static_cast<int>(parts.size()); }
    // The process of the first part, 0 before the start.
    qint64 pid() const { return first_process; }
    // A process still reading, 0 when none is.
    qint64 running_pid() const;

Q_SIGNALS:
    void progressed(int done, int total);
    void finished(const QString& output);
    // The first part to fail, with its failure.
    void failed(const ocr_engine::Failure& failure);

private:
    void on_run_finished(std::size_t index, const QString& output);
    void fail(const Failure& failure);
    void end_all();

    const QString program;
    const GreyImage image;
    const QStringList options;
    const TimeLimit limit;
    std::vector<std::unique_ptr<QProcess>> waiting;
    const int max_processes;
    std::vector<Part> parts;
    std::vector<std::unique_ptr<TesseractRun>> runs; // null once ended
    std::vector<QString> outputs;
    qint64 first_process = 0;
    int done = 0;
    bool over = false;
};

} // namespace ocr_engine
