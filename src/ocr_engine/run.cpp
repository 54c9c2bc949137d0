#include "ocr_engine/crash_p.h"
#include "ocr_engine/pipeline.h"
#include "ocr_engine/run_p.h"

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

TesseractRun::TesseractRun(std::unique_ptr<QProcess> started, const QByteArray& image,
                           std::chrono::seconds limit, QObject* parent)
    : QObject(parent)
    , process(std::move(started))
    , limit(limit)
    , process_id(process->processId()) {
    connect(process.get(), &QProcess::finished, this, &TesseractRun::on_finished);
    connect(process.get(), &QProcess::readyReadStandardOutput, this, [this] {
        if (process->bytesAvailable() > MAX_STANDARD_OUTPUT)
            stop(Stop::too_much_output);
    });
    connect(process.get(), &QProcess::readyReadStandardError, this,
            &TesseractRun::keep_error_output);
    timer.setSingleShot(true);
    timer.setTimerType(Qt::CoarseTimer);
    connect(&timer, &QTimer::timeout, this, [this] { stop(Stop::timed_out); });
    timer.start(limit);
    process->write(image);
    process->closeWriteChannel();
    // A waiting process that died before it was handed the image has
    // already said so: look at it from the event loop.
    if (process->state() == QProcess::NotRunning)
        QTimer::singleShot(0, this, &TesseractRun::on_finished);
}

TesseractRun::~TesseractRun() {
    // Nothing of the process reaches us while it is ended.
    process->disconnect(this);
    end_tesseract(std::move(process));
}

void TesseractRun::keep_error_output() {
    const QByteArray chunk = process->readAllStandardError();
    standard_error += chunk.left(MAX_STANDARD_ERROR_KEPT - standard_error.size());
}

void TesseractRun::stop(Stop why) {
    if (stopped || reported)
        return;
    stopped = why;
    // Reported once it has died, so that no process outlives the report.
    process->kill();
}

void TesseractRun::fail(FailureKind kind, const std::string& message) {
    reported = true;
    Q_EMIT failed({kind, QString::fromStdString(message)});
}

void TesseractRun::on_finished() {
    if (reported)
        return;
    timer.stop();
    keep_error_output();
    if (stopped == Stop::timed_out)
        return fail(FailureKind::time_limit, "Tesseract OCR did not finish within " +
                                                 std::to_string(limit.count()) +
                                                 (limit.count() == 1 ? " second" : " seconds"));
    if (stopped == Stop::too_much_output)
        return fail(FailureKind::tesseract_error, too_much_output() + ", so it was stopped");
    if (process->exitStatus() == QProcess::CrashExit)
        return fail(FailureKind::tesseract_error,
                    "Tesseract OCR crashed (" +
                        with_error_output(crash_description(process->exitCode()), standard_error) +
                        ")");
    if (process->exitCode() != 0)
        return fail(FailureKind::tesseract_error,
                    "Tesseract OCR failed (" + describe(process->exitCode(), standard_error) + ")");
    // The finished signal may come before the last readyRead was served.
    if (process->bytesAvailable() > MAX_STANDARD_OUTPUT)
        return fail(FailureKind::tesseract_error, too_much_output());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(process->readAllStandardOutput());
    if (decoder.hasError())
        return fail(FailureKind::tesseract_error,
                    "Tesseract OCR gave output that is not valid UTF-8 (" +
                        describe(process->exitCode(), standard_error) + ")");
    reported = true;
    Q_EMIT finished(text);
}

void end_tesseract(std::unique_ptr<QProcess> process) {
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(REAP_TIMEOUT_MS);
    }
}

} // namespace ocr_engine
