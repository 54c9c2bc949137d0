// The GlobalShortcuts portal: a session with the desktop, one shortcut bound
// in it, and the desktop's Activated signal for each press. Everything runs on
// the GUI thread, through the event loop.
#include "hotkey_listener/backend_p.h"
#include "hotkey_listener/log_p.h"
#include "hotkey_listener/portal_p.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>

namespace hotkey_listener {

namespace {

constexpr auto PORTAL_SERVICE = "org.freedesktop.portal.Desktop";
constexpr auto PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr auto SHORTCUTS_INTERFACE = "org.freedesktop.portal.GlobalShortcuts";
constexpr auto REQUEST_INTERFACE = "org.freedesktop.portal.Request";
constexpr auto SESSION_INTERFACE = "org.freedesktop.portal.Session";
constexpr int PORTAL_TIMEOUT_MS = 5000;

struct PortalShortcut {
    QString id;
    QVariantMap options;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

} // namespace

} // namespace hotkey_listener

Q_DECLARE_METATYPE(hotkey_listener::PortalShortcut)

namespace hotkey_listener {

std::string portal_trigger(const KeyCombination& combination) {
    std::string trigger;
    if (combination.ctrl)
        trigger += "CTRL+";
    if (combination.alt)
        trigger += "ALT+";
    if (combination.shift)
        trigger += "SHIFT+";
    if (combination.super)
        trigger += "LOGO+";
    return trigger + QString::fromUcs4(&combination.key, 1).toStdString();
}

namespace {

QString random_token() {
    return QStringLiteral("tarnbeck%1").arg(QRandomGenerator::global()->generate());
}

// Where the portal puts the Request or Session of a token.
QString portal_object(const QDBusConnection& bus, QStringView kind, const QString& token) {
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QLatin1StringView(PORTAL_PATH) + u'/' + kind + u'/' + sender + u'/' + token;
}

class PortalListener final : public QObject, public Listener {
    Q_OBJECT
public:
    PortalListener(KeyCombination combination, Callback callback)
        : Listener(combination, std::move(callback))
        , bus(QDBusConnection::sessionBus()) {}
    ~PortalListener() override { stop(); }

    void start() override;
    void stop() override;
    bool bound() const override { return step == Step::bound; }

private Q_SLOTS:
    void on_response(uint response, const QVariantMap& results);
    void on_activated(const QDBusObjectPath& session, const QString& shortcut_id, qulonglong,
                      const QVariantMap&);

private:
    // listed: the desktop keeps the shortcut but no key triggers it (yet).
    enum class Step { idle, creating, binding, listed, bound };

    void request(const QString& method, const QList<QVariant>& arguments, const QString& token);
    void watch_request(const QString& path);
    void give_up(const char* why);
    static bool has_trigger(const QVariantMap& results);

    QDBusConnection bus;
    Step step = Step::idle;
    QString request_path;
    QString session_path;
    QTimer deadline;
};

void PortalListener::start() {
    if (step != Step::idle)
        return;
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    if (!bus.isConnected()) {
        qCInfo(log_category) << "no session bus, so no GlobalShortcuts portal";
        return;
    }
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this,
            [this] { give_up("the GlobalShortcuts portal did not answer in time"); });
    const QString token = random_token();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), random_token());
    step = Step::creating;
    request(QStringLiteral("CreateSession"), {options}, token);
}

void PortalListener::request(const QString& method, const QList<QVariant>& arguments,
                             const QString& token) {
    // Subscribed before the call: the answer may come before the call returns.
    watch_request(portal_object(bus, u"request", token));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1StringView(PORTAL_SERVICE), QLatin1StringView(PORTAL_PATH),
        QLatin1StringView(SHORTCUTS_INTERFACE), method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, PORTAL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (step == Step::idle || step == Step::listed || step == Step::bound)
                    return;
                if (reply.isError()) {
                    qCInfo(log_category)
                        << method << "failed:" << reply.error().name() << reply.error().message();
                    give_up("the desktop offers no GlobalShortcuts portal; bind a shortcut of "
                            "the desktop to 'tarnbeck --capture' instead");
                    return;
                }
                // Portals older than handle_token put the Request elsewhere.
                if (reply.value().path() != request_path)
                    watch_request(reply.value().path());
            });
    deadline.start(PORTAL_TIMEOUT_MS);
}

void PortalListener::watch_request(const QString& path) {
    if (!request_path.isEmpty())
        bus.disconnect(QLatin1StringView(PORTAL_SERVICE), request_path,
                       QLatin1StringView(REQUEST_INTERFACE), QStringLiteral("Response"), this,
                       SLOT(on_response(uint, QVariantMap)));
    request_path = path;
    if (!path.isEmpty())
        bus.connect(QLatin1StringView(PORTAL_SERVICE), path, QLatin1StringView(REQUEST_INTERFACE),
                    QStringLiteral("Response"), this, SLOT(on_response(uint, QVariantMap)));
}

void PortalListener::on_response(uint response, const QVariantMap& results) {
    watch_request({});
    deadline.stop();
    if (response != 0) {
        qCInfo(log_category) << "the GlobalShortcuts portal refused, response" << response;
        give_up("the desktop refused the global shortcut");
        return;
    }
    if (step == Step::creating) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        session_path = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                            : handle.toString();
        // Subscribed before binding, so the first press is not lost.
        bus.connect(QLatin1StringView(PORTAL_SERVICE), QLatin1StringView(PORTAL_PATH),
                    QLatin1StringView(SHORTCUTS_INTERFACE), QStringLiteral("Activated"), this,
                    SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        QVariantMap shortcut_options;
        shortcut_options.insert(QStringLiteral("description"),
                                QStringLiteral("Select a screen area to read its text"));
        shortcut_options.insert(QStringLiteral("preferred_trigger"),
                                QString::fromStdString(portal_trigger(combination)));
        const QList<PortalShortcut> shortcuts{{QStringLiteral("capture"), shortcut_options}};
        const QString token = random_token();
        QVariantMap options;
        options.insert(QStringLiteral("handle_token"), token);
        step = Step::binding;
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(session_path)), QVariant::fromValue(shortcuts),
                 QString(), options},
                token);
        return;
    }
    if (step == Step::binding) {
        // A desktop may answer yes and bind nothing: only a trigger in the
        // answer says a key reaches us.
        if (!has_trigger(results)) {
            step = Step::listed;
            qCInfo(log_category) << "the GlobalShortcuts portal took the shortcut but gave it no "
                                    "trigger, so no key is bound";
            return;
        }
        step = Step::bound;
        qCInfo(log_category) << "bound through the GlobalShortcuts portal";
    }
}

bool PortalListener::has_trigger(const QVariantMap& results) {
    const QVariant listed = results.value(QStringLiteral("shortcuts"));
    if (!listed.canConvert<QDBusArgument>())
        return false;
    const auto shortcuts = qdbus_cast<QList<PortalShortcut>>(listed.value<QDBusArgument>());
    return std::any_of(shortcuts.begin(), shortcuts.end(), [](const PortalShortcut& shortcut) {
        return shortcut.id == QLatin1String("capture") &&
               !shortcut.options.value(QStringLiteral("trigger_description")).toString().isEmpty();
    });
}

void PortalListener::on_activated(const QDBusObjectPath& session, const QString& shortcut_id,
                                  qulonglong, const QVariantMap&) {
    if ((step == Step::bound || step == Step::listed) && session.path() == session_path &&
        shortcut_id == QLatin1String("capture"))
        callback();
}

void PortalListener::give_up(const char* why) {
    qCInfo(log_category) << why;
    stop();
}

void PortalListener::stop() {
    deadline.stop();
    watch_request({});
    bus.disconnect(QLatin1StringView(PORTAL_SERVICE), QLatin1StringView(PORTAL_PATH),
                   QLatin1StringView(SHORTCUTS_INTERFACE), QStringLiteral("Activated"), this,
                   SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    if (!session_path.isEmpty()) {
        // Closing the session takes the shortcut away from the desktop again.
        bus.call(QDBusMessage::createMethodCall(QLatin1StringView(PORTAL_SERVICE), session_path,
                                                QLatin1StringView(SESSION_INTERFACE),
                                                QStringLiteral("Close")),
                 QDBus::NoBlock);
        session_path.clear();
    }
    step = Step::idle;
}

} // namespace

std::unique_ptr<Listener> make_portal_listener(KeyCombination combination,
                                               Listener::Callback callback) {
    return std::make_unique<PortalListener>(combination, std::move(callback));
}

} // namespace hotkey_listener

#include "portal.moc"
