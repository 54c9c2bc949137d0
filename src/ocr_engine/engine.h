// Finding Tesseract and turning a captured image into text.
#pragma once

#include "ocr_engine/recognition.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QImage;
class QProcess;

namespace ocr_engine {

// No Tesseract program can be used; the message is written for the user.
class OcrUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A time limit as the user writes it: a whole number of seconds above zero,
// at most a day. Nullopt for anything else.
std::optional<std::chrono::seconds> parse_time_limit(QStringView text);

// Whether a call starts the next call's Tesseract while its own one works
// (for a caller that already knows another image follows).
enum class ThenPrestart { no, yes };

// Runs Tesseract for its owner: chooses the program once (a failed search is
// repeated next time), keeps at most one process waiting for the next image,
// reads ahead, and ends and reaps every process it started, at the latest
// when destroyed.
class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(QObject* parent = nullptr);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts recognising the text in the image and returns at once. The job
    // belongs to the engine until the caller deletes it (deleteLater from
    // its own signal); deleting it ends its Tesseract. A job read ahead on
    // this very image is handed over, finished or not.
    Recognition* recognise(const QImage& qimage, ThenPrestart then = ThenPrestart::no);

    // Starts the next recognition's Tesseract now, so that it loads its model
    // while the user is still choosing the area; recognise then hands its
    // image to this waiting process. At most one waits at a time; if Tesseract
    // cannot be found or started this does nothing and says nothing (the next
    // recognition reports it). Call when a selection opens.
    void prestart_tesseract();

    // Ends and reaps the waiting process and any recognition read ahead.
    // Call when a selection is cancelled or the window closes; the
    // destructor also does it.
    void discard_prestarted_tesseract();

    // Starts recognising a crop the user may yet deliver, on the waiting
    // process, and pre-starts a spare in its place. If the next recognise
    // gets an identical image, it takes over this job instead of starting
    // one. At most one job reads ahead: a different crop ends the previous
    // one, the same crop starts nothing. Failures are silent here; they are
    // reported once the job is taken over.
    void speculate(const QImage& crop);

    // The selection no longer gives the crop last speculated on: a job still
    // running is ended and reaped (a finished one's result is kept in case
    // the selection comes back), and a process waits for the next image.
    void abandon_speculation();

    // Every run's time limit from now on, instead of the one derived from the
    // image's size; nullopt goes back to that rule. An engine starts with the
    // whole seconds of TARNBECK_TESSERACT_TIMEOUT when that is set to one.
    void set_time_limit(std::optional<std::chrono::seconds> limit);

private:
    friend struct EngineTestAccess;

    void configure_tesseract();
    std::optional<QString> bundled_tesseract_path() const;
    bool packaged() const;
    QString data_folder() const;
    void use_program(const QString& program);
    std::unique_ptr<QProcess> take_prestarted();
    // A job on the image, started on the waiting process; not yet claimed.
    std::unique_ptr<Recognition> start_job(const QImage& qimage);
    std::chrono::seconds time_limit(qsizetype image_bytes) const;

    // The search succeeded once; it is never repeated by this engine.
    bool configured = false;
    QString tesseract_program;
    // The next recognition's first run, started early and waiting for its
    // image on stdin.
    std::unique_ptr<QProcess> prestarted;
    // The job on the crop the selection gave when the pointer last rested,
    // while the drag goes on; nobody listens to it yet.
    std::unique_ptr<Recognition> speculation;
    std::optional<std::chrono::seconds> fixed_time_limit;
    // Tests pretend a packaged or development run with a data folder of theirs.
    std::optional<bool> pretend_packaged;
    QString pretend_data_folder;
};

} // namespace ocr_engine
