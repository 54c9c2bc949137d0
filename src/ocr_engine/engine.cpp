#include "ocr_engine/engine.h"

#include "app/paths.h"
#include "ocr_engine/pipeline.h"
#include "ocr_engine/reading_plan.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <map>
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

constexpr auto NOT_FOUND_MESSAGE =
    "Tesseract OCR was not found on this computer.\n"
    "\n"
    "Windows: install it from https://github.com/UB-Mannheim/tesseract/wiki and make sure "
    "it's on PATH.\n"
    "macOS: run 'brew install tesseract' in Terminal.\n"
    "\n"
    "If it's installed somewhere non-standard, set the TESSERACT_CMD environment variable to the "
    "full path of the tesseract executable.";

} // namespace

Engine::Engine() {
    set_time_limit(time_limit_from_environment());
}

Engine::~Engine() {
    discard_prestarted_tesseract();
}

bool Engine::packaged() const {
    return pretend_packaged.value_or(app_paths::is_packaged_run());
}

QString Engine::data_folder() const {
    return pretend_packaged ? pretend_data_folder : app_paths::application_data_folder();
}

void Engine::use_program(const QString& program) {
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

void Engine::configure_tesseract() {
    if (configured)
        return;
    if (const auto bundled = bundled_tesseract_path()) {
        const QFileInfo tessdata(
            QFileInfo(*bundled).dir().filePath(QLatin1StringView(TESSDATA_FOLDER)));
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
    throw OcrUnavailableError(NOT_FOUND_MESSAGE);
}

// The waiting process when it is still alive, else nothing (a dead one is
// reaped and forgotten).
std::unique_ptr<QProcess> Engine::take_prestarted() {
    std::unique_ptr<QProcess> process = std::move(prestarted);
    if (process && process->state() == QProcess::Running && !process->waitForFinished(0))
        return process;
    end_tesseract(std::move(process));
    return nullptr;
}

std::chrono::seconds Engine::time_limit(qsizetype image_bytes) const {
    return fixed_time_limit.value_or(time_limit_for(image_bytes));
}

QString Engine::run_tesseract(std::unique_ptr<QProcess> process, const QByteArray& image,
                              ThenPrestart then) {
    hand_image(*process, image);
    if (then == ThenPrestart::yes)
        prestart_tesseract();
    const Interruption interruption{&waiting, &cancel_requested};
    const std::chrono::seconds limit = time_limit(image.size());
    try {
        QString text = finish_tesseract(*process, limit, interruption);
        end_tesseract(std::move(process));
        return text;
    } catch (...) {
        end_tesseract(std::move(process));
        throw;
    }
}

QString Engine::qimage_to_text(const QImage& qimage, ThenPrestart then) {
    if (waiting)
        throw std::logic_error("qimage_to_text called while a recognition waits");
    cancel_requested = false;
    configure_tesseract();
    const MeasuredCrop crop = measure_crop(image_from_qimage(qimage));
    ReadingPlan plan(crop.factor);
    std::map<int, QByteArray> prepared;
    const auto image_at = [&](int factor) -> const QByteArray& {
        QByteArray& image = prepared[factor];
        if (image.isEmpty())
            image = encode_pgm(prepare(crop.grey, factor));
        return image;
    };
    if (const std::unique_ptr<Speculation> guessed = take_speculation(qimage)) {
        // The first pass on this very image is under way or done; what
        // waits is wanted only by a caller with another image to come.
        if (then == ThenPrestart::yes)
            prestart_tesseract();
        else
            discard_prestarted_tesseract();
        prepared[crop.factor] = guessed->image;
        plan.record(parse_tesseract_output(guessed->watch->finish({&waiting, &cancel_requested})));
    }
    while (const std::optional<Pass> pass = plan.next()) {
        const QByteArray& image = image_at(pass->factor);
        std::unique_ptr<QProcess> process;
        if (plan.passes() == 0)
            process = take_prestarted();
        if (!process)
            process = start_tesseract(tesseract_program, pass->options());
        plan.record(parse_tesseract_output(run_tesseract(
            std::move(process), image, plan.passes() == 0 ? then : ThenPrestart::no)));
    }
    return plan.text();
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
    end_tesseract(std::move(prestarted));
    speculation.reset();
}

// The speculative run when it was given exactly these pixels; any other is
// ended, so the recognition runs as if there had been none.
std::unique_ptr<Speculation> Engine::take_speculation(const QImage& qimage) {
    std::unique_ptr<Speculation> taken = std::move(speculation);
    if (taken && taken->crop == qimage)
        return taken;
    return nullptr;
}

void Engine::speculate(const QImage& crop) {
    if (waiting || (speculation && speculation->crop == crop))
        return;
    speculation.reset();
    try {
        configure_tesseract();
        auto next = std::make_unique<Speculation>();
        next->crop = crop;
        next->image = encode_pgm(preprocess(image_from_qimage(crop)));
        next->process = take_prestarted();
        if (!next->process)
            next->process = start_tesseract(tesseract_program, first_pass_options());
        next->pid = next->process->processId();
        hand_image(*next->process, next->image);
        next->watch = std::make_unique<RunWatch>(*next->process, time_limit(next->image.size()));
        speculation = std::move(next);
    } catch (const std::exception&) {
        return; // the release recognises afresh and says what went wrong
    }
    // Loaded by the time the pointer moves on, if it does.
    prestart_tesseract();
}

void Engine::abandon_speculation() {
    if (speculation && !speculation->watch->ended())
        speculation.reset();
    prestart_tesseract();
}

Speculation::~Speculation() {
    watch.reset();
    end_tesseract(std::move(process));
}

void Engine::cancel() {
    if (!waiting)
        return;
    cancel_requested = true;
    waiting->quit();
}

void Engine::set_time_limit(std::optional<std::chrono::seconds> limit) {
    fixed_time_limit = limit;
}

void EngineTestAccess::pretend_run(Engine& engine, bool packaged, const QString& data_folder) {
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
    return engine.speculation ? engine.speculation->pid : 0;
}

} // namespace ocr_engine
