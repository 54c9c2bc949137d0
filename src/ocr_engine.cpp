#include "ocr_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace ocr_engine {

namespace {

constexpr auto DEVELOPMENT_MARKER = "tarnbeck-development-run";

// Where the installed layout keeps the data folder, relative to the
// executable; the build tree mirrors it. Set by the build.
constexpr auto DATA_DIR_FROM_BIN = TARNBECK_DATA_DIR_FROM_BIN;

} // namespace

bool is_packaged_run() {
    const QDir exe_dir(QCoreApplication::applicationDirPath());
    return !QFileInfo::exists(exe_dir.filePath(QLatin1StringView(DEVELOPMENT_MARKER)));
}

QString application_data_folder() {
    const QDir exe_dir(QCoreApplication::applicationDirPath());
    const QFileInfo data(exe_dir.filePath(QString::fromUtf8(DATA_DIR_FROM_BIN)));
    return data.isDir() ? data.canonicalFilePath() : exe_dir.absolutePath();
}

// Placeholder until the recognition pipeline lands.
QString qimage_to_text(const QImage&) {
    throw OcrUnavailableError("Tesseract OCR was not found on this computer.");
}

} // namespace ocr_engine
