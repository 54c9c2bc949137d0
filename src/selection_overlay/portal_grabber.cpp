// The Screenshot portal: one asynchronous request on the session bus, whose
// answer comes as the Response signal of a Request object.
#include "selection_overlay/portal_grabber.h"

#include "selection_overlay/desktop.h"
#include "selection_overlay/picture_folder_p.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <unistd.h>

namespace selection_overlay {

namespace {

// Silent unless asked for (QT_LOGGING_RULES="tarnbeck.selection.portal=true").
Q_LOGGING_CATEGORY(portal_log, "tarnbeck.selection.portal", QtWarningMsg)

constexpr auto PORTAL_SERVICE = "org.freedesktop.portal.Desktop";
constexpr auto PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr auto SCREENSHOT_INTERFACE = "org.freedesktop.portal.Screenshot";
constexpr auto REQUEST_INTERFACE = "org.freedesktop.portal.Request";

// Where the portal will put the Request for this token: our unique bus name
// without its colon, dots turned to underscores.
QString request_path(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QLatin1StringView(PORTAL_PATH) + QStringLiteral("/request/") + sender + u'/' + token;
}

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
        : bus(QDBusConnection::sessionBus())
        , timeout(timeout) {}
    ~PortalGrabber() override { unsubscribe(); }

    void grab(Grabbed grabbed_callback, Failed failed_callback) override;

private Q_SLOTS:
    void on_response(uint response, const QVariantMap& results);

private:
    bool subscribe(const QString& path);
    void unsubscribe();
    void on_reply(QDBusPendingCallWatcher* watcher);
    void answer_grabs(const QString& picture_path);
    void fail(const QString& message);

    QDBusConnection bus;
    const std::chrono::milliseconds timeout;
    QString subscribed_path;
    QDateTime requested_at;
    QTimer deadline;
    Grabbed grabbed;
    Failed failed;
};

void PortalGrabber::grab(Grabbed grabbed_callback, Failed failed_callback) {
    grabbed = std::move(grabbed_callback);
    failed = std::move(failed_callback);
    if (!bus.isConnected()) {
        // Answered later all the same, like every other outcome.
        QTimer::singleShot(0, this, [this] { fail(PORTAL_MISSING_MESSAGE); });
        return;
    }
    const QString token = QStringLiteral("tarnbeck%1").arg(QRandomGenerator::global()->generate());
    // Subscribed before the call: a fast portal may answer before the call returns.
    if (!subscribe(request_path(bus, token))) {
        QTimer::singleShot(0, this, [this] { fail(PORTAL_MISSING_MESSAGE); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1StringView(PORTAL_SERVICE), QLatin1StringView(PORTAL_PATH),
        QLatin1StringView(SCREENSHOT_INTERFACE), QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    call << QString() << options;
    prepare_picture_folder(QProcessEnvironment::systemEnvironment());
    requested_at = QDateTime::currentDateTime();
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalGrabber::on_reply);
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [this] { fail(PORTAL_TIMEOUT_MESSAGE); });
    deadline.start(timeout);
}

bool PortalGrabber::subscribe(const QString& path) {
    unsubscribe();
    const bool ok =
        bus.connect(QLatin1StringView(PORTAL_SERVICE), path, QLatin1StringView(REQUEST_INTERFACE),
                    QStringLiteral("Response"), this, SLOT(on_response(uint, QVariantMap)));
    if (ok)
        subscribed_path = path;
    return ok;
}

void PortalGrabber::unsubscribe() {
    if (subscribed_path.isEmpty())
        return;
    bus.disconnect(QLatin1StringView(PORTAL_SERVICE), subscribed_path,
                   QLatin1StringView(REQUEST_INTERFACE), QStringLiteral("Response"), this,
                   SLOT(on_response(uint, QVariantMap)));
    subscribed_path.clear();
}

void PortalGrabber::on_reply(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        // No portal on the bus, or one without the Screenshot interface.
        qCInfo(portal_log) << "Screenshot call failed:" << reply.error().name()
                           << reply.error().message();
        if (!subscribed_path.isEmpty())
            fail(PORTAL_MISSING_MESSAGE);
        return;
    }
    // Portals older than handle_token put the Request elsewhere.
    const QString handle = reply.value().path();
    if (!subscribed_path.isEmpty() && handle != subscribed_path && !subscribe(handle))
        fail(PORTAL_MISSING_MESSAGE);
}

void PortalGrabber::on_response(uint response, const QVariantMap& results) {
    if (subscribed_path.isEmpty())
        return; // already answered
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
    unsubscribe();
    deadline.stop();
    qCInfo(portal_log) << "picture" << picture.size() << "cut into" << *regions;
    // Last statement: the receiver may destroy this grabber.
    grabbed(std::move(grabs));
}

void PortalGrabber::fail(const QString& message) {
    qCInfo(portal_log).noquote() << message;
    unsubscribe();
    deadline.stop();
    // Last statement: the receiver may destroy this grabber.
    failed(message);
}

} // namespace

std::unique_ptr<ScreenGrabber> make_portal_grabber(std::chrono::milliseconds timeout) {
    return std::make_unique<PortalGrabber>(timeout);
}

} // namespace selection_overlay

#include "portal_grabber.moc"
