/*
 * Turns an image into text by running the Tesseract program as a child process. A recognition
 * finds the program, encodes the image, hands it to a process that was started early or to a new
 * one, and waits for the output. The program's path and the waiting process live in one shared
 * State, which has no lock, so calls must not overlap between threads. The waiting process is
 * killed at the latest when the application object is destroyed.
 */
#include "ocr_engine.h"

#include "app_paths.h"
#include "ocr_engine_internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace ocr_engine {

namespace {

#ifdef Q_OS_WIN
constexpr bool ON_WINDOWS = true;
#else
constexpr bool ON_WINDOWS = false;
#endif

constexpr auto BUNDLED_FOLDER = "tesseract-bundled";
constexpr auto BUNDLED_PROGRAM = ON_WINDOWS ? "tesseract.exe" : "tesseract";
constexpr auto TESSDATA_FOLDER = "tessdata";
constexpr auto PROGRAM_VARIABLE = "TESSERACT_CMD";
constexpr auto TESSDATA_VARIABLE = "TESSDATA_PREFIX";
constexpr auto PROGRAM_ON_PATH = "tesseract";
constexpr auto WINDOWS_DEFAULT_PROGRAM = R"(C:\Program Files\Tesseract-OCR\tesseract.exe)";

constexpr auto NOT_FOUND_MESSAGE =
    "Tesseract OCR was not found on this computer.\n"
    "\n"
    "Windows: install it from https://github.com/UB-Mannheim/tesseract/wiki and make sure "
    "it's on PATH.\n"
    "macOS: run 'brew install tesseract' in Terminal.\n"
    "\n"
    "If it's installed somewhere non-standard, set the TESSERACT_CMD environment variable to the "
    "full path of the tesseract executable.";

// Takes ownership, so the QProcess is deleted on return; null is accepted. Waiting after the kill
// matters, because a QProcess must not be destroyed while its program still runs.
void end_process(std::unique_ptr<QProcess> process) {
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(-1);
    }
}

struct State {
    // The search succeeded once; it is never repeated in this run.
    bool configured = false;
    QString tesseract_program;
    // The next recognition's first run, started early and waiting for its
    // image on stdin.
    std::unique_ptr<QProcess> prestarted;
    bool reaper_registered = false;
    // While set, this replaces the real packaged check, and pretend_data_folder is used even when
    // the value is false.
    std::optional<bool> pretend_packaged;
    QString pretend_data_folder;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        // Normally the reaper has run with the application object's end. A
        // QProcess must not outlive that, so any left here is let go: the
        // waiting program sees its stdin close when we exit, and ends.
        if (!QCoreApplication::instance())
            static_cast<void>(prestarted.release());
    }
};

State& state() {
    static State instance;
    return instance;
}

// Runs while the application object is destroyed, before Qt's event
// machinery goes, so the waiting process is killed and reaped cleanly.
void reap_prestarted() {
    // Qt runs a post routine once per registration, so clearing the flag lets a later application
    // object in the same process register it again.
    state().reaper_registered = false;
    discard_prestarted_tesseract();
}

bool packaged() {
    const State& s = state();
    return s.pretend_packaged.value_or(app_paths::is_packaged_run());
}

QString data_folder() {
    const State& s = state();
    return s.pretend_packaged ? s.pretend_data_folder : app_paths::application_data_folder();
}

void use_program(const QString& program) {
    State& s = state();
    s.tesseract_program = program;
    s.configured = true;
}

// The waiting process when it is still alive, else nothing (a dead one is
// reaped and forgotten).
std::unique_ptr<QProcess> take_prestarted() {
    // Moving it out leaves State empty, so a prestart during this recognition makes a fresh
    // process instead of finding this one.
    std::unique_ptr<QProcess> process = std::move(state().prestarted);
    // state() can still say Running after the program has exited, until Qt notices. The zero wait
    // makes it look now without blocking: true means the process has just ended and can't be used.
    if (process && process->state() == QProcess::Running && !process->waitForFinished(0))
        return process;
    end_process(std::move(process));
    return nullptr;
}

QString run_tesseract(std::unique_ptr<QProcess> process, const QByteArray& image,
                      ThenPrestart then) {
    hand_image(*process, image);
    // Comes after the image is handed over and before the wait for the result, so the next program
    // loads while this one reads.
    if (then == ThenPrestart::yes)
        prestart_tesseract();
    return finish_tesseract(*process);
}

} // namespace

std::optional<QString> bundled_tesseract_path() {
    if (!packaged())
        return std::nullopt;
    const QDir folder(QDir(data_folder()).filePath(QLatin1StringView(BUNDLED_FOLDER)));
    const QString candidate = folder.filePath(QLatin1StringView(BUNDLED_PROGRAM));
    // A missing file counts as no bundle, and the search moves on to an installed program.
    if (!QFileInfo(candidate).isFile())
        return std::nullopt;
    return candidate;
}

void configure_tesseract() {
    if (state().configured)
        return;
    // The order decides which program wins: the bundled one, then TESSERACT_CMD, then PATH, then
    // the usual Windows folder.
    if (const auto bundled = bundled_tesseract_path()) {
        const QFileInfo tessdata(
            QFileInfo(*bundled).dir().filePath(QLatin1StringView(TESSDATA_FOLDER)));
        // Set before any process starts, since a child gets its environment at launch. Without the
        // folder, an existing value stays as it is.
        if (tessdata.isDir())
            qputenv(TESSDATA_VARIABLE,
                    QDir::toNativeSeparators(tessdata.absoluteFilePath()).toLocal8Bit());
        use_program(*bundled);
        return;
    }
    const QString explicit_program = qEnvironmentVariable(PROGRAM_VARIABLE);
    // A value that names no file is passed over, and the search goes on to PATH.
    if (!explicit_program.isEmpty() && QFileInfo(explicit_program).isFile()) {
        use_program(explicit_program);
        return;
    }
    const QString on_path = QStandardPaths::findExecutable(QLatin1StringView(PROGRAM_ON_PATH));
    if (!on_path.isEmpty()) {
        use_program(on_path);
        return;
    }
    if (ON_WINDOWS && QFileInfo(QString::fromUtf8(WINDOWS_DEFAULT_PROGRAM)).isFile()) {
        use_program(QString::fromUtf8(WINDOWS_DEFAULT_PROGRAM));
        return;
    }
    // configured stays false here, so the next call searches again.
    throw OcrUnavailableError(NOT_FOUND_MESSAGE);
}

QString qimage_to_text(const QImage& qimage) {
    return qimage_to_text(qimage, ThenPrestart::no);
}

QString qimage_to_text(const QImage& qimage, ThenPrestart then) {
    configure_tesseract();
    const QByteArray image = encode_pgm(preprocess(image_from_qimage(qimage)));
    const QString program = state().tesseract_program;
    std::unique_ptr<QProcess> first = take_prestarted();
    // Started with no extra arguments, just like the prestarted one, so both give the same first
    // pass.
    if (!first)
        first = start_tesseract(program, {});
    QString text = run_tesseract(std::move(first), image, then);
    // An empty first pass gets a second try that treats the image as one uniform block of text.
    // Arguments are fixed at launch, so this needs its own process and leaves the prestarted one
    // for the next recognition. A blank image thus costs two runs and returns an empty string.
    if (text.trimmed().isEmpty()) {
        text =
            run_tesseract(start_tesseract(program, {QStringLiteral("--psm"), QStringLiteral("6")}),
                          image, ThenPrestart::no);
    }
    return text.trimmed();
}

void prestart_tesseract() {
    State& s = state();
    if (s.prestarted && s.prestarted->state() == QProcess::Running)
        return;
    // Reached with null or with a process that isn't running; either way the slot is empty before
    // the search below can throw.
    end_process(std::move(s.prestarted));
    try {
        configure_tesseract();
        s.prestarted = start_tesseract(s.tesseract_program, {});
    } catch (const OcrUnavailableError&) {
        return; // the recognition itself will say so
    }
    // One registration serves every later prestart, as the routine ends whatever process is
    // waiting by then.
    if (!s.reaper_registered) {
        qAddPostRoutine(reap_prestarted);
        s.reaper_registered = true;
    }
}

void discard_prestarted_tesseract() {
    end_process(std::move(state().prestarted));
}

void reset_for_test() {
    discard_prestarted_tesseract();
    // reaper_registered is left alone, because the routine stays registered with Qt and would
    // otherwise be added twice.
    State& s = state();
    s.configured = false;
    s.tesseract_program.clear();
    s.pretend_packaged.reset();
    s.pretend_data_folder.clear();
}

// Has no effect on a program already found. Call it after reset_for_test, which clears these
// values, and before the next search.
void pretend_run_for_test(bool packaged, const QString& data_folder) {
    State& s = state();
    s.pretend_packaged = packaged;
    s.pretend_data_folder = data_folder;
}

bool configured_for_test() {
    return state().configured;
}

QString tesseract_program_for_test() {
    return state().tesseract_program;
}

qint64 prestarted_pid_for_test() {
    const State& s = state();
    return s.prestarted ? s.prestarted->processId() : 0;
}

} // namespace ocr_engine
