#include "ocr_engine/recognition.h"

#include "ocr_engine/layout.h"
#include "ocr_engine/parted_run.h"
#include "ocr_engine/pipeline.h"
#include "ocr_engine/run_p.h"

#include <QProcess>
#include <QTimer>
#include <stdexcept>
#include <utility>

namespace ocr_engine {

namespace {

// What encode_pgm makes of the image, less its short header.
qsizetype sent_bytes(const GreyImage& image) {
    return static_cast<qsizetype>(image.pixels.size());
}

} // namespace

Recognition::Recognition(const QImage& crop, RunSetup setup, QObject* parent)
    : QObject(parent)
    , crop(crop)
    , setup(std::move(setup)) {}

Recognition::~Recognition() {
    run.reset();
    ahead.reset();
    end_tesseract(std::move(setup.waiting));
}

void Recognition::start() {
    std::unique_ptr<QProcess> first = std::move(setup.waiting);
    try {
        measured = measure_crop(image_from_qimage(crop));
        plan.emplace(measured.factor);
        grey_at(measured.factor);
    } catch (const std::exception& error) {
        end_tesseract(std::move(first));
        on_run_failed({FailureKind::tesseract_error, QString::fromUtf8(error.what())});
        return;
    }
    start_pass(std::move(first));
    first_pid = run->pid();
}

void Recognition::start_ahead() {
    const Pass pass = single_column_pass(measured.factor);
    try {
        const QByteArray& image = image_at(pass.factor);
        ahead = std::make_unique<TesseractRun>(start_tesseract(setup.program, pass.options()),
                                               image, setup.time_limit(image.size()));
    } catch (const std::exception&) {
        return; // the plan starts the pass itself if it wants it, and says what fails
    }
    ahead_pass = pass;
    connect(ahead.get(), &TesseractRun::finished, this, &Recognition::on_ahead_finished);
    connect(ahead.get(), &TesseractRun::failed, this, &Recognition::on_ahead_failed);
}

bool Recognition::take_ahead(const Pass& pass) {
    if (!ahead_pass || *ahead_pass != pass) {
        drop_ahead();
        return false;
    }
    ahead_pass.reset();
    if (std::optional<QString> output = std::exchange(ahead_output, std::nullopt))
        on_run_finished(*output);
    else if (std::optional<Failure> failure = std::exchange(ahead_failure, std::nullopt))
        on_run_failed(*failure);
    else
        ahead_wanted = true; // still reading: its end comes as the pass's end
    return true;
}

void Recognition::drop_ahead() {
    ahead.reset();
    ahead_pass.reset();
    ahead_output.reset();
    ahead_failure.reset();
    ahead_wanted = false;
}

void Recognition::on_ahead_finished(const QString& output) {
    if (TesseractRun* const done = ahead.release())
        done->deleteLater();
    if (std::exchange(ahead_wanted, false))
        on_run_finished(output);
    else
        ahead_output = output;
}

void Recognition::on_ahead_failed(const Failure& failure) {
    if (TesseractRun* const done = ahead.release())
        done->deleteLater();
    if (std::exchange(ahead_wanted, false))
        on_run_failed(failure);
    else
        ahead_failure = failure;
}

const GreyImage& Recognition::grey_at(int factor) {
    const auto found = prepared_grey.find(factor);
    if (found != prepared_grey.end())
        return found->second;
    return prepared_grey.emplace(factor, prepare(measured.grey, factor)).first->second;
}

const QByteArray& Recognition::image_at(int factor) {
    QByteArray& image = prepared[factor];
    if (image.isEmpty())
        image = encode_pgm(grey_at(factor));
    return image;
}

// The waiting process was started with the first pass's options; a failure
// to start the others comes from the event loop, as the run's failure.
void Recognition::start_pass(std::unique_ptr<QProcess> process) {
    const Pass pass = *plan->next();
    std::vector<std::unique_ptr<QProcess>> ready;
    if (process && process->state() == QProcess::Running)
        ready.push_back(std::move(process));
    end_tesseract(std::move(process));
    run = std::make_unique<PartedRun>(setup.program, grey_at(pass.factor), pass.options(),
                                      setup.time_limit, std::move(ready));
    connect(run.get(), &PartedRun::finished, this, &Recognition::on_run_finished);
    connect(run.get(), &PartedRun::failed, this, &Recognition::on_run_failed);
    connect(run.get(), &PartedRun::progressed, this, &Recognition::progressed);
    run->start();
}

std::vector<Pass> Recognition::passes_run() const {
    return plan ? plan->passes_run() : std::vector<Pass>{};
}

qint64 Recognition::running_pid() const {
    if (state != State::running)
        return 0;
    if (run)
        return run->running_pid();
    return ahead && ahead_wanted ? ahead->pid() : 0;
}

// The run that emitted goes once the event loop is back.
void Recognition::drop_run() {
    if (PartedRun* const done = run.release())
        done->deleteLater();
}

void Recognition::on_run_finished(const QString& output) {
    drop_run();
    plan->record(parse_tesseract_output(output));
    if (const std::optional<Pass> pass = plan->next()) {
        if (take_ahead(*pass))
            return;
        try {
            grey_at(pass->factor);
        } catch (const std::exception& error) {
            on_run_failed({FailureKind::tesseract_error, QString::fromUtf8(error.what())});
            return;
        }
        start_pass(nullptr);
        return;
    }
    text = plan->text();
    end(State::finished);
}

void Recognition::on_run_failed(const Failure& why) {
    drop_run();
    failure = why;
    end(State::failed);
}

void Recognition::end(State how) {
    if (state != State::running)
        return;
    state = how;
    drop_ahead();
    deliver();
}

void Recognition::cancel() {
    // Also after the end: an outcome not yet delivered is never delivered.
    run.reset();
    drop_ahead();
    state = State::cancelled;
}

void Recognition::claim() {
    claimed = true;
    // Read ahead while the user still drags, a job keeps to one process;
    // once it is wanted, its table reading may join the first pass.
    const bool first_pass_running = state == State::running && run && plan && plan->passes() == 0;
    if (first_pass_running && !ahead_pass && measured.gapped_rows &&
        sent_bytes(grey_at(measured.factor)) <= MAX_BYTES_READ_AHEAD)
        start_ahead();
    deliver();
}

void Recognition::deliver() {
    if (!claimed || delivered || state == State::running || state == State::cancelled)
        return;
    delivered = true;
    // From the event loop, so a caller always gets the job before its end.
    QTimer::singleShot(0, this, [this] {
        if (state == State::finished)
            Q_EMIT finished(text);
        else if (state == State::failed)
            Q_EMIT failed(failure);
    });
}

} // namespace ocr_engine
