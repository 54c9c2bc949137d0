#include "ocr_engine/recognition.h"

#include "ocr_engine/pipeline.h"
#include "ocr_engine/run_p.h"

#include <QProcess>
#include <QTimer>
#include <stdexcept>

namespace ocr_engine {

Recognition::Recognition(const QImage& crop, RunSetup setup, QObject* parent)
    : QObject(parent)
    , crop(crop)
    , setup(std::move(setup)) {}

Recognition::~Recognition() {
    run.reset();
    end_tesseract(std::move(setup.waiting));
}

void Recognition::start() {
    std::unique_ptr<QProcess> first = std::move(setup.waiting);
    try {
        sent = encode_pgm(preprocess(image_from_qimage(crop)));
        if (!first || first->state() != QProcess::Running)
            first = start_tesseract(setup.program, {});
    } catch (const OcrUnavailableError& error) {
        end_tesseract(std::move(first));
        on_run_failed({FailureKind::unavailable, QString::fromUtf8(error.what())});
        return;
    } catch (const std::exception& error) {
        end_tesseract(std::move(first));
        on_run_failed({FailureKind::tesseract_error, QString::fromUtf8(error.what())});
        return;
    }
    start_run(std::move(first));
    first_pid = run->pid();
}

void Recognition::start_run(std::unique_ptr<QProcess> process) {
    run = std::make_unique<TesseractRun>(std::move(process), sent, setup.time_limit(sent.size()));
    connect(run.get(), &TesseractRun::finished, this, &Recognition::on_run_finished);
    connect(run.get(), &TesseractRun::failed, this, &Recognition::on_run_failed);
}

qint64 Recognition::running_pid() const {
    return run && state == State::running ? run->pid() : 0;
}

// The run that emitted goes once the event loop is back.
void Recognition::drop_run() {
    if (TesseractRun* const done = run.release())
        done->deleteLater();
}

void Recognition::on_run_finished(const QString& output) {
    drop_run();
    if (output.trimmed().isEmpty() && !retried) {
        // Nothing found with the page segmentation: try it as one block.
        retried = true;
        try {
            start_run(
                start_tesseract(setup.program, {QStringLiteral("--psm"), QStringLiteral("6")}));
        } catch (const OcrUnavailableError& error) {
            on_run_failed({FailureKind::unavailable, QString::fromUtf8(error.what())});
        }
        return;
    }
    text = output.trimmed();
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
    deliver();
}

void Recognition::cancel() {
    // Also after the end: an outcome not yet delivered is never delivered.
    run.reset();
    state = State::cancelled;
}

void Recognition::claim() {
    claimed = true;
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
