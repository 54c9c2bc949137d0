// The Screenshot portal: one asynchronous request on the session bus, whose
// answer comes as the Response signal of a Request object.
#include "selection_overlay/portal_grabber.h"

#include "app/portal_request.h"
#include "selection_overlay/desktop.h"
#include "selection_overlay/picture_folder_p.h"
#include "selection_overlay/portal_picture_p.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>

namespace selection_overlay {

namespace {

// Silent unless asked for (QT_LOGGING_RULES="tarnbeck.selection.portal=true").
Q_LOGGING_CATEGORY(portal_log, "tarnbeck.selection.portal", QtWarningMsg)

constexpr QLatin1StringView SCREENSHOT_INTERFACE{"org.freedesktop.portal.Screenshot"};

using app_portal::PortalRequest;

// The picture holds the whole desktop, so it must not stay behind, even when
// it comes after we stopped waiting for it: the request is kept, on its own,
// to remove what it still hands out, for limits.late at most.
void remove_late_picture(PortalRequest* request, FileTime since, const PortalLimits& limits,
                         const QString& reused_picture) {
    request->disconnect();
    request->setParent(QCoreApplication::instance());
    QObject::connect(request, &PortalRequest::responded, request,
                     [request, since, reused_picture](uint response, const QVariantMap& results) {
                         const QString path =
                             portal_picture_path(results.value(QStringLiteral("uri")).toString());
                         if (response == 0 && !path.isEmpty() &&
                             remove_new_picture(path, since, reused_picture))
                             qCInfo(portal_log) << "removed the late picture" << path;
                         request->deleteLater();
                     });
    QTimer::singleShot(limits.late, request, [request] {
        request->cancel();
        request->deleteLater();
    });
}

class PortalGrabber final : public QObject, public ScreenGrabber {
    Q_OBJECT
public:
    PortalGrabber(PortalLimits limits, QString reused_picture)
        : limits(limits)
        , reused_picture(std::move(reused_picture)) {}
    ~PortalGrabber() override;

    void grab(Grabbed grabbed_callback, Failed failed_callback) override;

private:
    void on_response(uint response, const QVariantMap& results);
    void on_failed(PortalRequest::Failure failure);
    void answer_grabs(const QString& picture_path);
    void fail(const QString& message);

    const PortalLimits limits;
    const QString reused_picture;
    QPointer<PortalRequest> request;
    FileTime requested_at;
    Grabbed grabbed;
    Failed failed;
};

PortalGrabber::~PortalGrabber() {
    // Given up on, or dropped before its answer: what comes later is removed.
    if (request && request->listening())
        remove_late_picture(request, requested_at, limits, reused_picture);
}

void PortalGrabber::grab(Grabbed grabbed_callback, Failed failed_callback) {
    grabbed = std::move(grabbed_callback);
    failed = std::move(failed_callback);
    request = new PortalRequest(QDBusConnection::sessionBus(), this);
    connect(request, &PortalRequest::responded, this, &PortalGrabber::on_response);
    connect(request, &PortalRequest::failed, this, &PortalGrabber::on_failed);
    QVariantMap options;
    options.insert(QStringLiteral("interactive"), false);
    prepare_picture_folder(QProcessEnvironment::systemEnvironment());
    // Taken before the call: anything the portal writes is born after it.
    requested_at = file_time_now();
    qCInfo(portal_log) << "asking for the screen";
    request->start(SCREENSHOT_INTERFACE, QStringLiteral("Screenshot"), {QString(), options},
                   {limits.call, limits.answer});
}

void PortalGrabber::on_failed(PortalRequest::Failure failure) {
    fail(failure == PortalRequest::Failure::time_limit ? PORTAL_TIMEOUT_MESSAGE
                                                       : PORTAL_MISSING_MESSAGE);
}

void PortalGrabber::on_response(uint response, const QVariantMap& results) {
    qCInfo(portal_log) << "the desktop answered" << response;
    // 0 is success; 1 (the user cancelled) and 2 (anything else) are refusals.
    if (response != 0) {
        qCInfo(portal_log) << "Screenshot refused, response" << response;
        fail(refusal_message(QProcessEnvironment::systemEnvironment()));
        return;
    }
    const QString uri = results.value(QStringLiteral("uri")).toString();
    const QString path = portal_picture_path(uri);
    if (path.isEmpty()) {
        qCInfo(portal_log) << "no picture of ours at" << uri;
        fail(PORTAL_PICTURE_MESSAGE);
        return;
    }
    answer_grabs(path);
}

void PortalGrabber::answer_grabs(const QString& picture_path) {
    const QImage picture = read_portal_picture(picture_path);
    if (remove_new_picture(picture_path, requested_at, reused_picture))
        qCInfo(portal_log) << "removed the picture" << picture_path;
    else
        qCInfo(portal_log) << "left the picture alone, as not written for this request:"
                           << picture_path;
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

std::unique_ptr<ScreenGrabber> make_portal_grabber(PortalLimits limits, QString reused_picture) {
    return std::make_unique<PortalGrabber>(limits, std::move(reused_picture));
}

} // namespace selection_overlay

#include "portal_grabber.moc"
