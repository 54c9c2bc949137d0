// One Tesseract process: the image goes in on stdin, the text comes back on
// stdout, nothing touches the disk. A run reports its end through a signal;
// nothing waits for it.
#pragma once

#include "ocr_engine/recognition.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

class QProcess;

namespace ocr_engine {

// Starts Tesseract with the given options (none, or "--psm 6"), waiting for
// its image on stdin. Throws OcrUnavailableError when it cannot be started.
std::unique_ptr<QProcess> start_tesseract(const QString& program, const QStringList& options);
// Kills the process if it still runs and reaps it; null does nothing.
void end_tesseract(std::unique_ptr<QProcess> process);

// A started process handed its image and watched until it ends: the start
// of its error output is kept, and it is stopped at its output cap or time
// limit. Emits exactly one of finished or failed, from the event loop.
// Destroying it kills and reaps the process, and nothing is emitted after.
class TesseractRun : public QObject {
    Q_OBJECT
public:
    TesseractRun(std::unique_ptr<QProcess> process, const QByteArray& image,
                 std::chrono::seconds limit, QObject* parent = nullptr);
    ~TesseractRun() override;
    TesseractRun(const TesseractRun&) = delete;
    TesseractRun& operator=(const TesseractRun&) = delete;

    qint64 pid() const { return process_id; }

Q_SIGNALS:
    void finished(const QString& text);
    void failed(const ocr_engine::Failure& failure);

private:
    enum class Stop { timed_out, too_much_output };

    void stop(Stop why);
    void on_finished();
    void keep_error_output();
    void fail(FailureKind kind, const std::string& message);

    std::unique_ptr<QProcess> process;
    const std::chrono::seconds limit;
    qint64 process_id = 0;
    QByteArray standard_error;
    std::optional<Stop> stopped;
    bool reported = false;
    QTimer timer;
};

} // namespace ocr_engine
