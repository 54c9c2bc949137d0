// One Tesseract process: the image goes in on stdin, the text comes back on
// stdout, nothing touches the disk. The wait for it keeps the event loop
// going (without user input), ends at a time limit and at an output cap.
#include "ocr_engine/crash_p.h"
#include "ocr_engine/pipeline.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QTimer>
#include <cmath>

namespace ocr_engine {

namespace {

constexpr auto THREAD_LIMIT_VARIABLE = "OMP_THREAD_LIMIT";
// Starting is a fork and an exec; only a system in deep trouble takes long.
constexpr int START_TIMEOUT_MS = 30000;
// A killed process ends at once; this only bounds a process stuck in the
// kernel, which is then left to the QProcess destructor.
constexpr int REAP_TIMEOUT_MS = 5000;

// Tesseract's OpenMP threads cost several times the CPU on screen-sized
// images for the same or a worse wall time, so each run gets one thread
// unless the user has chosen otherwise.
QProcessEnvironment tesseract_environment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString limit = QString::fromLatin1(THREAD_LIMIT_VARIABLE);
    if (!environment.contains(limit))
        environment.insert(limit, QStringLiteral("1"));
    return environment;
}

std::string with_error_output(std::string text, const QByteArray& standard_error) {
    const QByteArray trimmed = standard_error.trimmed();
    text += trimmed.isEmpty() ? std::string(", no error output") : ": " + trimmed.toStdString();
    return text;
}

std::string too_much_output() {
    return "Tesseract OCR gave more than " + std::to_string(MAX_STANDARD_OUTPUT >> 20) +
           " MiB of text";
}

std::string describe(int exit_code, const QByteArray& standard_error) {
    return with_error_output("exit status " + std::to_string(exit_code), standard_error);
}

// Standard error as it arrives, of which only the start is kept: enough
// for the message, and a flood cannot fill the memory.
void keep_error_output(QProcess& process, QByteArray& kept) {
    const QByteArray chunk = process.readAllStandardError();
    kept += chunk.left(MAX_STANDARD_ERROR_KEPT - kept.size());
}

} // namespace

std::chrono::seconds time_limit_for(qsizetype image_bytes) {
    const double megapixels = static_cast<double>(image_bytes) / 1e6;
    const auto scaled = std::chrono::seconds(static_cast<std::int64_t>(
        std::ceil(megapixels * double(TIME_LIMIT_PER_MEGAPIXEL.count()))));
    return std::max(MIN_TIME_LIMIT, scaled);
}

std::optional<std::chrono::seconds> parse_time_limit(QStringView text) {
    bool ok = false;
    const qlonglong seconds = text.toLongLong(&ok);
    // A day is far past any recognition; beyond it is a typing slip.
    if (!ok || seconds <= 0 || seconds > 86400 || text.trimmed().size() != text.size())
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

std::optional<std::chrono::seconds> time_limit_from_environment() {
    if (!qEnvironmentVariableIsSet(TIME_LIMIT_VARIABLE))
        return std::nullopt;
    return parse_time_limit(qEnvironmentVariable(TIME_LIMIT_VARIABLE));
}

std::unique_ptr<QProcess> start_tesseract(const QString& program, const QStringList& options) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(QStringList{QStringLiteral("stdin"), QStringLiteral("stdout")} + options);
    process->setProcessEnvironment(tesseract_environment());
    process->start();
    if (!process->waitForStarted(START_TIMEOUT_MS)) {
        const std::string reason = process->errorString().toStdString();
        end_tesseract(std::move(process));
        throw OcrUnavailableError("Tesseract OCR could not be started (" + program.toStdString() +
                                  "): " + reason);
    }
    return process;
}

void hand_image(QProcess& process, const QByteArray& image) {
    process.write(image);
    process.closeWriteChannel();
}

RunWatch::RunWatch(QProcess& process, std::chrono::seconds limit)
    : process(process)
    , limit(limit) {
    QObject::connect(&process, &QProcess::finished, &context, [this] { stop(End::finished); });
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &context, [this] {
        if (this->process.bytesAvailable() > MAX_STANDARD_OUTPUT)
            stop(End::too_much_output);
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &context,
                     [this] { keep_error_output(this->process, standard_error); });
    timer.setSingleShot(true);
    timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&timer, &QTimer::timeout, &context, [this] { stop(End::timed_out); });
    timer.start(limit);
}

void RunWatch::stop(End why) {
    if (end)
        return;
    end = why;
    // Past a limit the run is over, whether or not anyone waits for it yet.
    if (why != End::finished)
        process.kill();
    if (loop)
        loop->quit();
}

// Runs a local event loop until the run ends or is interrupted. Timers,
// repaints and the process's own pipes are served meanwhile; user input
// waits for the caller's event loop.
RunWatch::End RunWatch::wait(const Interruption& interruption) {
    const auto requested = [&] { return interruption.requested && *interruption.requested; };
    if (requested())
        return End::cancelled;
    if (end)
        return *end;
    if (process.state() == QProcess::NotRunning)
        return End::finished;
    QEventLoop local;
    loop = &local;
    if (interruption.loop)
        *interruption.loop = &local;
    local.exec(QEventLoop::ExcludeUserInputEvents);
    if (interruption.loop)
        *interruption.loop = nullptr;
    loop = nullptr;
    if (requested())
        return End::cancelled;
    // Unset when the loop was ended from outside, as QCoreApplication::exit
    // ends every loop: the run is abandoned like a cancelled one.
    return end.value_or(End::cancelled);
}

QString RunWatch::finish(const Interruption& interruption) {
    const End how = wait(interruption);
    if (how != End::finished) {
        process.kill();
        process.waitForFinished(REAP_TIMEOUT_MS);
    }
    keep_error_output(process, standard_error);
    switch (how) {
    case End::cancelled:
        throw RecognitionCancelled("Text recognition was cancelled");
    case End::timed_out:
        throw TesseractError("Tesseract OCR did not finish within " +
                             std::to_string(limit.count()) +
                             (limit.count() == 1 ? " second" : " seconds"));
    case End::too_much_output:
        throw TesseractError(too_much_output() + ", so it was stopped");
    case End::finished:
        break;
    }
    if (process.exitStatus() == QProcess::CrashExit)
        throw TesseractError(
            "Tesseract OCR crashed (" +
            with_error_output(crash_description(process.exitCode()), standard_error) + ")");
    if (process.exitCode() != 0)
        throw TesseractError("Tesseract OCR failed (" +
                             describe(process.exitCode(), standard_error) + ")");
    // The finished signal may come before the last readyRead was served.
    if (process.bytesAvailable() > MAX_STANDARD_OUTPUT)
        throw TesseractError(too_much_output());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(process.readAllStandardOutput());
    if (decoder.hasError())
        throw TesseractError("Tesseract OCR gave output that is not valid UTF-8 (" +
                             describe(process.exitCode(), standard_error) + ")");
    return text;
}

QString finish_tesseract(QProcess& process, std::chrono::seconds limit,
                         const Interruption& interruption) {
    RunWatch watch(process, limit);
    return watch.finish(interruption);
}

void end_tesseract(std::unique_ptr<QProcess> process) {
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(REAP_TIMEOUT_MS);
    }
}

} // namespace ocr_engine
