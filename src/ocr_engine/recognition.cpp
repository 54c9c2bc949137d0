#include "ocr_engine/recognition.h"

#include "ocr_engine/pass.h"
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
        sent = std::make_unique<const GreyImage>(preprocess(image_from_qimage(crop)));
    } catch (const std::exception& error) {
        end_tesseract(std::move(first));
        on_run_failed({FailureKind::tesseract_error, QString::fromUtf8(error.what())});
        return;
    }
    start_pass({}, std::move(first));
    first_pid = run->first_pid();
}

// A large image is read in parts by several processes at once, the waiting
// one among them; the pass reports a failure to start from the event loop.
void Recognition::start_pass(const QStringList& options, std::unique_ptr<QProcess> waiting) {
    std::vector<std::unique_ptr<QProcess>> ready;
    if (waiting)
        ready.push_back(std::move(waiting));
    PassOptions pass_options;
    pass_options.tesseract_options = options;
    pass_options.time_limit = setup.time_limit;
    run = std::make_unique<Pass>(setup.program, *sent, pass_options, std::move(ready));
    connect(run.get(), &Pass::finished, this,
            [this](const PassOutput& output) { on_run_finished(output.text); });
    connect(run.get(), &Pass::failed, this, &Recognition::on_run_failed);
    connect(run.get(), &Pass::progressed, this, &Recognition::progressed);
    run->start();
}

qint64 Recognition::running_pid() const {
    return run && state == State::running ? run->running_pid() : 0;
}

// The pass that emitted goes once the event loop is back.
void Recognition::drop_run() {
    if (Pass* const done = run.release())
        done->deleteLater();
}

void Recognition::on_run_finished(const QString& output) {
    drop_run();
    if (output.trimmed().isEmpty() && !retried) {
        // Nothing found with the page segmentation: try it as one block.
        retried = true;
        start_pass({QStringLiteral("--psm"), QStringLiteral("6")}, nullptr);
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
