/*
 * Finds a Tesseract program once and hands out recognition jobs, hiding start-up time behind two
 * things held ready: a waiting process with no image yet, and a job already reading a guessed
 * crop. A request first tries to match the guessed job by image; otherwise a new job takes the
 * waiting process. Each use of the waiting process empties its slot, so the paths that expect
 * another image fill it again afterwards. Configuration must precede any start, as it settles the
 * program and possibly the environment.
 */
#include "ocr_engine/engine.h"

#include "app/paths.h"
#include "ocr_engine/install_hint_p.h"
#include "ocr_engine/pipeline.h"
#include "ocr_engine/reading_plan.h"
#include "ocr_engine/run_p.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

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

} // namespace

Engine::Engine(QObject* parent)
    : QObject(parent) {
    set_time_limit(time_limit_from_environment());
}

Engine::~Engine() {
    discard_prestarted_tesseract();
}

bool Engine::packaged() const {
    // A pretended false counts too, since only an absent value falls through to the real check.
    return pretend_packaged.value_or(app_paths::is_packaged_run());
}

QString Engine::data_folder() const {
    return pretend_packaged ? pretend_data_folder : app_paths::application_data_folder();
}

void Engine::use_program(const QString& program) {
    // Ends the search for good: configure_tesseract returns at once from here on.
    tesseract_program = program;
    configured = true;
}

std::optional<QString> Engine::bundled_tesseract_path() const {
    if (!packaged())
        return std::nullopt;
    const QDir folder(QDir(data_folder()).filePath(QLatin1StringView(BUNDLED_FOLDER)));
    const QString candidate = folder.filePath(QLatin1StringView(BUNDLED_PROGRAM));
    if (!QFileInfo(candidate).isFile())
        return std::nullopt;
    return candidate;
}

// The first hit wins: bundled copy, environment variable, search path, then the usual Windows
// folder. A failed search is not remembered, so the next call looks again and can find a program
// installed meanwhile.
void Engine::configure_tesseract() {
    if (configured)
        return;
    if (const auto bundled = bundled_tesseract_path()) {
        const QFileInfo tessdata(
            QFileInfo(*bundled).dir().filePath(QLatin1StringView(TESSDATA_FOLDER)));
        // This changes the application's own environment, which child processes inherit by
        // default, so it has to happen before a start. Without the folder, an existing value
        // stays.
        if (tessdata.isDir())
            qputenv(TESSDATA_VARIABLE,
                    QDir::toNativeSeparators(tessdata.absoluteFilePath()).toLocal8Bit());
        use_program(*bundled);
        return;
    }
    const QString explicit_program = qEnvironmentVariable(PROGRAM_VARIABLE);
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
    throw OcrUnavailableError(not_found_message());
}

// The waiting process when it is still alive, else nothing (a dead one is
// reaped and forgotten).
std::unique_ptr<QProcess> Engine::take_prestarted() {
    // Moving out empties the slot whatever the outcome. The zero wait lets QProcess notice an exit
    // that its state does not show yet.
    std::unique_ptr<QProcess> process = std::move(prestarted);
    if (process && process->state() == QProcess::Running && !process->waitForFinished(0))
        return process;
    end_tesseract(std::move(process));
    return nullptr;
}

std::chrono::seconds Engine::time_limit(qsizetype image_bytes) const {
    return fixed_time_limit.value_or(time_limit_for(image_bytes));
}

// Does not throw when Tesseract is unavailable: the failure is delivered through the job, so
// callers handle one kind of result. The time limit callback holds this engine's address and may
// run only while the engine lives.
std::unique_ptr<Recognition> Engine::start_job(const QImage& qimage) {
    RunSetup setup;
    setup.time_limit = [this](qsizetype bytes) { return time_limit(bytes); };
    std::optional<Failure> unavailable;
    try {
        configure_tesseract();
        setup.program = tesseract_program;
        setup.waiting = take_prestarted();
    } catch (const OcrUnavailableError& error) {
        unavailable = Failure{FailureKind::unavailable, QString::fromUtf8(error.what())};
    }
    std::unique_ptr<Recognition> job(new Recognition(qimage, std::move(setup), nullptr));
    // Set before the job starts or fails; it stays unclaimed until recognise claims it.
    job->claimed = false;
    if (unavailable)
        job->on_run_failed(*unavailable);
    else
        job->start();
    return job;
}

Recognition* Engine::recognise(const QImage& qimage, ThenPrestart then) {
    std::unique_ptr<Recognition> job = std::move(speculation);
    // Compares image contents, so an equal copy matches too.
    if (job && job->image() == qimage) {
        // Read ahead on this very image; what waits is wanted only by a
        // caller with another image to come.
        if (then == ThenPrestart::no)
            end_tesseract(std::move(prestarted));
    } else {
        // A job for another image is destroyed only after its replacement has been started.
        job = start_job(qimage);
    }
    // Must follow start_job, which may have just taken the waiting process.
    if (then == ThenPrestart::yes)
        prestart_tesseract();
    // Ownership passes to this engine as Qt parent; the caller gets a borrowed pointer.
    job->setParent(this);
    job->claim();
    return job.release();
}

void Engine::prestart_tesseract() {
    if (prestarted && prestarted->state() == QProcess::Running)
        return;
    end_tesseract(std::move(prestarted));
    try {
        configure_tesseract();
        prestarted = start_tesseract(tesseract_program, first_pass_options());
    } catch (const OcrUnavailableError&) {
        return; // the recognition itself will say so
    }
}

void Engine::discard_prestarted_tesseract() {
    // Drops the guessed job as well as the waiting process.
    end_tesseract(std::move(prestarted));
    speculation.reset();
}

void Engine::speculate(const QImage& crop) {
    if (speculation && speculation->image() == crop)
        return;
    // Dropped first, so the old job is gone before the new one starts.
    speculation.reset();
    speculation = start_job(crop);
    // Loaded by the time the pointer moves on, if it does.
    prestart_tesseract();
}

void Engine::abandon_speculation() {
    // A finished job is kept, as recognise can still return its result for an equal image.
    if (speculation && !speculation->ended())
        speculation.reset();
    prestart_tesseract();
}

void Engine::set_time_limit(std::optional<std::chrono::seconds> limit) {
    // An empty value brings back the limit computed from the image's size.
    fixed_time_limit = limit;
}

void EngineTestAccess::pretend_run(Engine& engine, bool packaged, const QString& data_folder) {
    // Leaves an already configured program in place, so it affects the search only when called
    // before configuration.
    engine.pretend_packaged = packaged;
    engine.pretend_data_folder = data_folder;
}

void EngineTestAccess::configure(Engine& engine) {
    engine.configure_tesseract();
}

std::optional<QString> EngineTestAccess::bundled_tesseract_path(const Engine& engine) {
    return engine.bundled_tesseract_path();
}

bool EngineTestAccess::configured(const Engine& engine) {
    return engine.configured;
}

QString EngineTestAccess::tesseract_program(const Engine& engine) {
    return engine.tesseract_program;
}

qint64 EngineTestAccess::prestarted_pid(const Engine& engine) {
    return engine.prestarted ? engine.prestarted->processId() : 0;
}

qint64 EngineTestAccess::speculation_pid(const Engine& engine) {
    return engine.speculation ? engine.speculation->first_run_pid() : 0;
}

} // namespace ocr_engine
