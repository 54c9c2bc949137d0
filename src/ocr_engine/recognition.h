// A recognition is a job: started by Engine::recognise, it reports its end
// once, through a signal, and can be cancelled meanwhile.
#pragma once

#include "ocr_engine/grey_image.h"
#include "ocr_engine/reading_plan.h"

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace ocr_engine {

enum class FailureKind {
    unavailable,     // no Tesseract program can be used
    tesseract_error, // it ran but failed: exit status, crash, bad output
    time_limit,      // it did not finish within its time limit
};

// Why a recognition failed; the message is written for the user.
struct Failure {
    FailureKind kind = FailureKind::tesseract_error;
    QString message;
};

class PartedRun;
class TesseractRun;

// What a recognition needs from its engine: the program, the process that
// may already wait for the first run's image, and each run's time limit.
struct RunSetup {
    QString program;
    std::unique_ptr<QProcess> waiting;
    std::function<std::chrono::seconds(qsizetype image_bytes)> time_limit;
};

// The text of one image: the passes that its ReadingPlan asks for, one
// Tesseract run each, on the image enlarged by the factor its text height
// asks for (see reading_plan.h). Emits exactly one of finished (the trimmed
// text, possibly empty) or failed, always from the event loop, never from
// inside the call that started it. Destroying or cancelling it ends and
// reaps its Tesseract; nothing is emitted after that.
class Recognition : public QObject {
    Q_OBJECT
public:
    ~Recognition() override;
    Recognition(const Recognition&) = delete;
    Recognition& operator=(const Recognition&) = delete;

    // Ends the recognition now: its processes are killed and reaped, and it
    // emits nothing more. Nothing happens when it has already ended.
    void cancel();
    // Whether it has ended: finished, failed or cancelled.
    bool ended() const { return state != State::running; }
    // The image it was given.
    const QImage& image() const { return crop; }
    // The process of the run under way, 0 when none runs.
    qint64 running_pid() const;
    // The passes read so far, in order.
    std::vector<Pass> passes_run() const;
    // The process of the first run, 0 before it started.
    qint64 first_run_pid() const { return first_pid; }

Q_SIGNALS:
    void finished(const QString& text);
    void failed(const ocr_engine::Failure& failure);
    // Parts of the pass under way read so far, of its total; a large crop
    // is read in parts at once.
    void progressed(int done, int total);

private:
    friend class Engine;
    enum class State { running, finished, failed, cancelled };

    Recognition(const QImage& crop, RunSetup setup, QObject* parent);
    // Starts the first run; a failure to start is reported from the event loop.
    void start();
    // Runs the plan's next pass, in parts when the image is large, the
    // process (if any) started with its options among them.
    void start_pass(std::unique_ptr<QProcess> process);
    // The image read for a pass at this factor, and as Tesseract is sent it
    // whole.
    const GreyImage& grey_at(int factor);
    const QByteArray& image_at(int factor);
    // The table's mode 4 pass, started beside the first one on a crop that
    // looks like a table, so that a table costs about one pass of time;
    // when the job is claimed, so reading ahead keeps to one process.
    void start_ahead();
    // Uses the pass started ahead when it is the one the plan asks for
    // now, else ends it; whether it was used.
    bool take_ahead(const Pass& pass);
    void drop_ahead();
    void on_ahead_finished(const QString& output);
    void on_ahead_failed(const Failure& failure);
    void on_run_finished(const QString& text);
    void on_run_failed(const Failure& failure);
    void drop_run();
    void end(State how);
    // Delivers the outcome: now when the owner listens, else when it claims it.
    void deliver();
    void claim();

    const QImage crop;
    RunSetup setup;
    // The grey crop and its factor; the plan, once the crop is measured.
    MeasuredCrop measured;
    std::optional<ReadingPlan> plan;
    std::map<int, GreyImage> prepared_grey;
    std::map<int, QByteArray> prepared;
    qint64 first_pid = 0;
    std::unique_ptr<PartedRun> run;
    // The pass run ahead, and its outcome while the plan has not asked
    // for it yet.
    std::unique_ptr<TesseractRun> ahead;
    std::optional<Pass> ahead_pass;
    std::optional<QString> ahead_output;
    std::optional<Failure> ahead_failure;
    bool ahead_wanted = false;
    State state = State::running;
    QString text;
    Failure failure;
    // Read ahead, nobody listens yet: the outcome is kept until claimed.
    bool claimed = true;
    bool delivered = false;
};

} // namespace ocr_engine

Q_DECLARE_METATYPE(ocr_engine::Failure)
