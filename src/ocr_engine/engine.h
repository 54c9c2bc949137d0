// Finding Tesseract and turning a captured image into text.
#pragma once

#include <QString>
#include <QStringView>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QEventLoop;
class QImage;
class QProcess;

namespace ocr_engine {

// No Tesseract program can be used; the message is written for the user.
class OcrUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Tesseract ran but failed: the message carries its exit status and stderr.
class TesseractError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A recognition ended by Engine::cancel(); nothing went wrong.
class RecognitionCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A time limit as the user writes it: a whole number of seconds above zero,
// at most a day. Nullopt for anything else.
std::optional<std::chrono::seconds> parse_time_limit(QStringView text);

struct Speculation;

// Whether a call starts the next call's Tesseract while its own one works
// (for a caller that already knows another image follows).
enum class ThenPrestart { no, yes };

// Runs Tesseract for its owner: chooses the program once (a failed search is
// repeated next time), keeps at most one process waiting for the next image,
// and ends and reaps every process it started, at the latest when destroyed
// (which must not happen while one of its calls runs).
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Recognises the text in the image; trimmed, possibly empty. Returns when
    // Tesseract has finished (once, or twice when the first run finds
    // nothing). Meanwhile it runs a local event loop that excludes user input,
    // so windows repaint and timers fire, but clicks and keys wait until it
    // returns. Throws OcrUnavailableError, TesseractError (also for a run past
    // its time limit) or RecognitionCancelled.
    QString qimage_to_text(const QImage& qimage, ThenPrestart then = ThenPrestart::no);

    // Starts the next recognition's Tesseract now, so that it loads its model
    // while the user is still choosing the area; qimage_to_text then hands its
    // image to this waiting process. At most one waits at a time; if Tesseract
    // cannot be found or started this does nothing and says nothing (the next
    // qimage_to_text reports it). Call when a selection opens.
    void prestart_tesseract();

    // Ends and reaps the waiting process and any speculative run. Call when
    // a selection is cancelled or the window closes; the destructor also
    // does it.
    void discard_prestarted_tesseract();

    // Starts the first run on a crop the user may yet deliver, on the
    // waiting process, and pre-starts a spare in its place. If the next
    // qimage_to_text gets an identical image, it takes this run's result
    // instead of starting one. At most one speculative run exists: a
    // different crop ends the previous one, the same crop starts nothing.
    // Failures are silent here; the recognition at the release reports them.
    void speculate(const QImage& crop);

    // The selection no longer gives the crop last speculated on: a run still
    // going is ended and reaped (a finished one's result is kept in case
    // the selection comes back), and a process waits for the next image.
    void abandon_speculation();

    // Ends a running recognition from inside its wait: its Tesseract is killed
    // and reaped, and qimage_to_text throws RecognitionCancelled. Does nothing
    // when no recognition runs.
    void cancel();

    // Whether a qimage_to_text call is waiting for Tesseract.
    bool recognising() const { return waiting != nullptr; }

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
    QString run_tesseract(std::unique_ptr<QProcess> process, const QByteArray& image,
                          ThenPrestart then);
    std::unique_ptr<Speculation> take_speculation(const QImage& qimage);
    std::chrono::seconds time_limit(qsizetype image_bytes) const;

    // The search succeeded once; it is never repeated by this engine.
    bool configured = false;
    QString tesseract_program;
    // The next recognition's first run, started early and waiting for its
    // image on stdin.
    std::unique_ptr<QProcess> prestarted;
    // The first run on the crop the selection gave when the pointer last
    // rested, while the drag goes on.
    std::unique_ptr<Speculation> speculation;
    // The running recognition's wait, while there is one.
    QEventLoop* waiting = nullptr;
    bool cancel_requested = false;
    std::optional<std::chrono::seconds> fixed_time_limit;
    // Tests pretend a packaged or development run with a data folder of theirs.
    std::optional<bool> pretend_packaged;
    QString pretend_data_folder;
};

} // namespace ocr_engine
