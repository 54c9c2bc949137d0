#include "ocr_engine/engine.h"

#include "app/paths.h"
#include "ocr_engine/install_hint_p.h"
#include "ocr_engine/pipeline.h"

#include <QDir>
#include <QEventLoop>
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
    throw OcrUnavailableError(not_found_message());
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
    QByteArray image;
    QString text;
    if (const std::unique_ptr<Speculation> guessed = take_speculation(qimage)) {
        // The run on this very image is under way or done; what waits is
        // wanted only by a caller with another image to come.
        if (then == ThenPrestart::yes)
            prestart_tesseract();
        else
            discard_prestarted_tesseract();
        image = guessed->image;
        text = guessed->watch->finish({&waiting, &cancel_requested});
    } else {
        image = encode_pgm(preprocess(image_from_qimage(qimage)));
        std::unique_ptr<QProcess> first = take_prestarted();
        if (!first)
            first = start_tesseract(tesseract_program, {});
        text = run_tesseract(std::move(first), image, then);
    }
    if (text.trimmed().isEmpty()) {
        text = run_tesseract(
            start_tesseract(tesseract_program, {QStringLiteral("--psm"), QStringLiteral("6")}),
            image, ThenPrestart::no);
    }
    return text.trimmed();
}

void Engine::prestart_tesseract() {
    if (prestarted && prestarted->state() == QProcess::Running)
        return;
    end_tesseract(std::move(prestarted));
    try {
        configure_tesseract();
        prestarted = start_tesseract(tesseract_program, {});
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
            next->process = start_tesseract(tesseract_program, {});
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
