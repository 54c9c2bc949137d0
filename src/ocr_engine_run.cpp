// One Tesseract process: the image goes in on stdin, the text comes back on
// stdout, nothing touches the disk.
#include "ocr_engine_internal.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>

namespace ocr_engine {

namespace {

constexpr auto THREAD_LIMIT_VARIABLE = "OMP_THREAD_LIMIT";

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

std::string describe(int exit_code, const QByteArray& standard_error) {
    std::string text = "exit status " + std::to_string(exit_code);
    const QByteArray trimmed = standard_error.trimmed();
    text += trimmed.isEmpty() ? std::string(", no error output") : ": " + trimmed.toStdString();
    return text;
}

} // namespace

std::unique_ptr<QProcess> start_tesseract(const QString& program, const QStringList& options) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(QStringList{QStringLiteral("stdin"), QStringLiteral("stdout")} + options);
    process->setProcessEnvironment(tesseract_environment());
    process->start();
    if (!process->waitForStarted(-1))
        throw OcrUnavailableError("Tesseract OCR could not be started (" + program.toStdString() +
                                  "): " + process->errorString().toStdString());
    return process;
}

void hand_image(QProcess& process, const QByteArray& image) {
    process.write(image);
    process.closeWriteChannel();
}

QString finish_tesseract(QProcess& process) {
    process.waitForFinished(-1);
    const QByteArray standard_error = process.readAllStandardError();
    if (process.exitStatus() == QProcess::CrashExit)
        throw TesseractError("Tesseract OCR crashed (" +
                             describe(process.exitCode(), standard_error) + ")");
    if (process.exitCode() != 0)
        throw TesseractError("Tesseract OCR failed (" +
                             describe(process.exitCode(), standard_error) + ")");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(process.readAllStandardOutput());
    if (decoder.hasError())
        throw TesseractError("Tesseract OCR gave output that is not valid UTF-8 (" +
                             describe(process.exitCode(), standard_error) + ")");
    return text;
}

} // namespace ocr_engine
