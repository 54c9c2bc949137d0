// tarnbeck-cli ocr: the capture pipeline on image files.
#include "cli.h"
#include "ocr_engine/engine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <system_error>
#include <variant>

namespace cli {

namespace {

struct Outcome {
    std::optional<std::string> text;
    int status = EXIT_OK;
};

// Goes through write_stderr, so losing standard error throws WriteError and ends the whole
// command, not just this image.
void report(std::string_view file, std::string_view message) {
    write_stderr("tarnbeck-cli: " + std::string(file) + ": " + std::string(message) + '\n');
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file is opened by the bytes given on the command line: a name that is
// not valid in the local encoding has no QString that reaches it.
std::optional<QImage> load_image(const std::string& file) {
    std::unique_ptr<std::FILE, FileCloser> handle(std::fopen(file.c_str(), "rb"));
    if (!handle) {
        report(file, "cannot read image: " + std::generic_category().message(errno));
        return std::nullopt;
    }
    QFile device;
    // AutoCloseHandle passes the closing of the file to the device, but only once open succeeds.
    // Until then handle still owns it, so the early return closes it; releasing before this test
    // would leak the file, and never releasing would close it twice.
    if (!device.open(handle.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        report(file, "cannot read image: " + device.errorString().toStdString());
        return std::nullopt;
    }
    static_cast<void>(handle.release()); // the device closes it now
    QImageReader reader(&device);
    QImage image = reader.read();
    if (image.isNull()) {
        report(file, "cannot read image: " + reader.errorString().toStdString());
        return std::nullopt;
    }
    return image;
}

// The command's top level waits for each job here.
std::variant<QString, ocr_engine::Failure> wait_for(ocr_engine::Recognition& job) {
    // Whichever signal comes first fills the variant and ends the loop. The job has to emit while
    // exec() runs: a signal sent before the connections is missed, and a quit() before exec() has
    // no effect, so the wait would not end. The loop is also the connections' context and is
    // destroyed before outcome, so a late signal cannot reach dead locals.
    std::variant<QString, ocr_engine::Failure> outcome;
    QEventLoop loop;
    QObject::connect(&job, &ocr_engine::Recognition::finished, &loop, [&](const QString& text) {
        outcome = text;
        loop.quit();
    });
    QObject::connect(&job, &ocr_engine::Recognition::failed, &loop,
                     [&](const ocr_engine::Failure& failure) {
                         outcome = failure;
                         loop.quit();
                     });
    loop.exec();
    return outcome;
}

// JSON output is one object per line, not an array, so each result can be written as soon as its
// image is done. The name is decoded first because json_quote needs valid UTF-8, which the raw
// bytes may not be.
void print(const std::string& file, const std::string& text, bool json, bool several) {
    if (json) {
        const std::string name = QFile::decodeName(QByteArray::fromStdString(file)).toStdString();
        write_stdout(R"({"file": )" + json_quote(name) + R"(, "text": )" + json_quote(text) +
                     "}\n");
    } else {
        write_stdout(text + (several ? "\n\n" : "\n"));
    }
}

struct OcrArgs {
    std::vector<std::string> rest;
    std::optional<std::chrono::seconds> timeout;
};

// Takes "--timeout SECONDS" (or "--timeout=SECONDS") out of the arguments
// before the common options are parsed; "--" ends the options.
OcrArgs take_timeout(std::span<const std::string> args) {
    constexpr std::string_view OPTION = "--timeout";
    OcrArgs out;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::optional<std::string> value;
        if (!options_done && arg == OPTION) {
            if (i + 1 == args.size())
                throw UsageError("--timeout needs a number of seconds");
            // Takes the next argument whatever it looks like, so "--timeout --json" fails as a bad
            // number. If the option is repeated, the last value wins.
            value = args[++i];
        } else if (!options_done && arg.starts_with(std::string(OPTION) + "=")) {
            // The extra 1 skips the equals sign: "--timeout=90" gives substr(10), which is "90".
            value = arg.substr(OPTION.size() + 1);
        } else {
            // The "--" itself stays in rest, because parse_args must see it too. From "--timeout
            // 30 -- --timeout" the limit is 30 and rest is "--", "--timeout", which then names a
            // file.
            options_done = options_done || arg == "--";
            out.rest.push_back(arg);
            continue;
        }
        out.timeout = ocr_engine::parse_time_limit(QString::fromLocal8Bit(*value));
        if (!out.timeout)
            throw UsageError("--timeout needs a whole number of seconds from 1 to 86400, not '" +
                             *value + "'");
    }
    return out;
}

} // namespace

int run_ocr(const Invocation& inv) {
    const OcrArgs ocr_args = take_timeout(inv.args);
    const ParsedArgs args = parse_args(ocr_args.rest, "ocr");
    const std::vector<std::string>& files = args.positional;
    if (files.empty())
        throw UsageError("ocr needs at least one image file (see tarnbeck-cli --help)");
    // Built after the arguments are checked, so bad usage is reported without starting anything.
    // Qt keeps a reference to argc, which is why Invocation holds one and not a copy.
    const QCoreApplication app(inv.argc, inv.argv);
    // The first image's Tesseract loads its model while the image loads;
    // each recognition starts the next one's while it works.
    ocr_engine::Engine engine;
    if (ocr_args.timeout)
        engine.set_time_limit(ocr_args.timeout);
    engine.prestart_tesseract();
    int status = EXIT_OK;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::optional<QImage> image = load_image(files[i]);
        if (!image) {
            // A failed image does not stop the others; the worst status is what counts. This is
            // the highest, 2, so plain assignment is enough, while the max below keeps a 2 when a
            // later recognition fails with 1.
            status = EXIT_BAD_INPUT;
            continue;
        }
        const auto then =
            i + 1 < files.size() ? ocr_engine::ThenPrestart::yes : ocr_engine::ThenPrestart::no;
        const std::unique_ptr<ocr_engine::Recognition> job(engine.recognise(*image, then));
        const auto outcome = wait_for(*job);
        if (const auto* const failure = std::get_if<ocr_engine::Failure>(&outcome)) {
            // This kind of failure concerns no single image: the message names no file, the
            // remaining files are not tried, and the result is 1 whatever status holds by now.
            if (failure->kind == ocr_engine::FailureKind::unavailable) {
                write_stderr("tarnbeck-cli: " + failure->message.toStdString() + '\n');
                return EXIT_FAILURE_RESULT;
            }
            report(files[i], failure->message.toStdString());
            status = std::max(status, EXIT_FAILURE_RESULT);
            continue;
        }
        print(files[i], std::get<QString>(outcome).toStdString(), args.json, files.size() > 1);
    }
    return status;
}

} // namespace cli
