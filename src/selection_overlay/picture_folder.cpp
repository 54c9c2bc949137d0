/*
 * Looks after the pictures folder on KDE at both ends of a portal request: it is created
 * beforehand if missing, and checked again after a refusal to choose the message.
 */
#include "app/session.h"
#include "selection_overlay/picture_folder_p.h"
#include "selection_overlay/portal_grabber.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace selection_overlay {

namespace {

bool on_kde(const QProcessEnvironment& environment) {
    return app_session::is_desktop(environment, u"KDE");
}

QString pictures_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

} // namespace

void prepare_picture_folder(const QProcessEnvironment& environment) {
    const QString folder = pictures_folder();
    // Anything already at that path, even a plain file, is left alone. A failed mkpath goes
    // unreported here; refusal_message() finds the folder missing later.
    if (on_kde(environment) && !folder.isEmpty() && !QFileInfo::exists(folder))
        QDir().mkpath(folder);
}

QString refusal_message(const QProcessEnvironment& environment) {
    const QString folder = pictures_folder();
    const QFileInfo info(folder);
    // Both tests are needed, since a plain file can be writable without being a folder.
    if (on_kde(environment) && !folder.isEmpty() && !(info.isDir() && info.isWritable()))
        return QStringLiteral("The desktop could not save its screen picture: KDE's screenshot "
                              "portal saves it in ") +
               QDir::toNativeSeparators(folder) +
               QStringLiteral(", which is missing or not writable.");
    return QString(PORTAL_REFUSED_MESSAGE);
}

} // namespace selection_overlay
