// tarnbeck-cli ocr: the capture pipeline on image files.
#include "cli.h"
#include "ocr_engine.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <iostream>

namespace cli {

namespace {

struct Outcome {
    std::optional<std::string> text;
    int status = EXIT_OK;
};

void report(std::string_view file, std::string_view message) {
    std::cerr << "tarnbeck-cli: " << file << ": " << message << '\n';
}

std::optional<QImage> load_image(const std::string& file) {
    QImageReader reader(QString::fromLocal8Bit(file));
    QImage image = reader.read();
    if (image.isNull()) {
        report(file, "cannot read image: " + reader.errorString().toStdString());
        return std::nullopt;
    }
    return image;
}

void print(const std::string& file, const std::string& text, bool json, bool several) {
    if (json) {
        const std::string name = QString::fromLocal8Bit(file).toStdString();
        std::cout << R"({"file": )" << json_quote(name) << R"(, "text": )" << json_quote(text)
                  << "}\n";
    } else {
        std::cout << text << (several ? "\n\n" : "\n");
    }
    std::cout.flush();
}

} // namespace

int run_ocr(const Invocation& inv) {
    const ParsedArgs args = parse_args(inv.args, "ocr");
    const std::vector<std::string>& files = args.positional;
    if (files.empty())
        throw UsageError("ocr needs at least one image file (see tarnbeck-cli --help)");
    const QCoreApplication app(inv.argc, inv.argv);
    // The first image's Tesseract loads its model while the image loads;
    // each recognition starts the next one's while it works.
    ocr_engine::Engine engine;
    engine.prestart_tesseract();
    int status = EXIT_OK;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::optional<QImage> image = load_image(files[i]);
        if (!image) {
            status = EXIT_BAD_INPUT;
            continue;
        }
        const auto then =
            i + 1 < files.size() ? ocr_engine::ThenPrestart::yes : ocr_engine::ThenPrestart::no;
        try {
            const QString text = engine.qimage_to_text(*image, then);
            print(files[i], text.toStdString(), args.json, files.size() > 1);
        } catch (const ocr_engine::OcrUnavailableError& error) {
            std::cerr << "tarnbeck-cli: " << error.what() << '\n';
            return EXIT_FAILURE_RESULT;
        } catch (const std::runtime_error& error) {
            report(files[i], error.what());
            status = std::max(status, EXIT_FAILURE_RESULT);
        }
    }
    return status;
}

} // namespace cli
