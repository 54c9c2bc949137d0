// The Screenshot portal: one asynchronous request on the session bus, whose
// answer comes as the Response signal of a Request object.
#include "selection_overlay/portal_grabber.h"

#include "app/portal_request.h"
#include "selection_overlay/desktop.h"
#include "selection_overlay/picture_folder_p.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QScreen>
#include <QUrl>
#include <unistd.h>

namespace selection_overlay {

namespace {

// Silent unless asked for (QT_LOGGING_RULES="tarnbeck.selection.portal=true").
Q_LOGGING_CATEGORY(portal_log, "tarnbeck.selection.portal", QtWarningMsg)

constexpr QLatin1StringView SCREENSHOT_INTERFACE{"org.freedesktop.portal.Screenshot"};

using app_portal::PortalRequest;

// The picture holds the whole desktop, so it must not stay behind; but only a
// plain file of ours, written during this request, is ours to remove.
void remove_if_ours(const QString& path, const QDateTime& requested_at) {
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink() && info.ownerId() == ::getuid() &&
        info.lastModified() >= requested_at.addSecs(-2))
        QFile::remove(path);
}

class PortalGrabber final : public QObject, public ScreenGrabber {
    Q_OBJECT
public:
    explicit PortalGrabber(std::chrono::milliseconds timeout)
        : timeout(timeout) {}

    void grab(Grabbed grabbed_callback, Failed failed_callback) override;

private:
    void on_response(uint response, const QVariantMap& results);
    void answer_grabs(const QString& picture_path);
    void fail(const QString& message);

    const std::chrono::milliseconds timeout;
    QDateTime requested_at;
    Grabbed grabbed;
    Failed failed;
};

void PortalGrabber::grab(Grabbed grabbed_callback, Failed failed_callback) {
    grabbed = std::move(grabbed_callback);
    failed = std::move(failed_callback);
    auto* request = new PortalRequest(QDBusConnection::sessionBus(), this);
    connect(request, &PortalRequest::responded, this, &PortalGrabber::on_response);
    connect(request, &PortalRequest::failed, this, [this](PortalRequest::Failure failure) {
        fail(failure == PortalRequest::Failure::time_limit ? PORTAL_TIMEOUT_MESSAGE
                                                           : PORTAL_MISSING_MESSAGE);
    });
    QVariantMap options;
    options.insert(QStringLiteral("interactive"), false);
    prepare_picture_folder(QProcessEnvironment::systemEnvironment());
    requested_at = QDateTime::currentDateTime();
    qCInfo(portal_log) << "asking for the screen";
    request->start(SCREENSHOT_INTERFACE, QStringLiteral("Screenshot"), {QString(), options},
                   {timeout, timeout});
}

void PortalGrabber::on_response(uint response, const QVariantMap& results) {
    // 0 is success; 1 (the user cancelled) and 2 (anything else) are refusals.
    if (response != 0) {
        qCInfo(portal_log) << "Screenshot refused, response" << response;
        fail(refusal_message(QProcessEnvironment::systemEnvironment()));
        return;
    }
    answer_grabs(QUrl(results.value(QStringLiteral("uri")).toString()).toLocalFile());
}

void PortalGrabber::answer_grabs(const QString& picture_path) {
    const QImage picture(picture_path);
    if (!picture_path.isEmpty())
        remove_if_ours(picture_path, requested_at);
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    for (QScreen* screen : screens)
        geometries.append(screen->geometry());
    const auto regions = desktop_regions(picture.size(), geometries);
    if (!regions) {
        qCInfo(portal_log) << "picture" << picture_path << picture.size()
                           << "does not fit the screens" << geometries;
        fail(PORTAL_PICTURE_MESSAGE);
        return;
    }
    QList<ScreenGrab> grabs;
    for (qsizetype i = 0; i < screens.size(); ++i)
        grabs.append({screens[i], QPixmap::fromImage(picture.copy(regions->at(i)))});
    qCInfo(portal_log) << "picture" << picture.size() << "cut into" << *regions;
    // Last statement: the receiver may destroy this grabber.
    grabbed(std::move(grabs));
}

void PortalGrabber::fail(const QString& message) {
    qCInfo(portal_log).noquote() << message;
    // Last statement: the receiver may destroy this grabber.
    failed(message);
}

} // namespace

std::unique_ptr<ScreenGrabber> make_portal_grabber(std::chrono::milliseconds timeout) {
    return std::make_unique<PortalGrabber>(timeout);
}

} // namespace selection_overlay

#include "portal_grabber.moc"
