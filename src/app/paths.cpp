#include "app/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app_paths {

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

QString assets_folder_for(bool packaged, const QString& data_folder, const QString& source_folder) {
    // Our assets folder sits at the project root, beside src/.
    return QDir(packaged ? data_folder : source_folder).filePath(QStringLiteral("assets"));
}

QString assets_folder() {
    return assets_folder_for(is_packaged_run(), application_data_folder(),
                             QStringLiteral(TARNBECK_SOURCE_DIR));
}

QString asset_path(const QString& name, const QString& folder) {
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

QString dictionary_folder() {
    return QDir(application_data_folder()).filePath(QStringLiteral("dictionaries"));
}

} // namespace app_paths
