// The GlobalShortcuts portal: a session with the desktop, one shortcut bound
// in it, and the desktop's Activated signal for each press. Everything runs on
// the GUI thread, through the event loop.
#include "app/portal_request.h"
#include "hotkey_listener/backend_p.h"
#include "hotkey_listener/log_p.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <algorithm>

namespace hotkey_listener {

namespace {

constexpr QLatin1StringView SHORTCUTS_INTERFACE{"org.freedesktop.portal.GlobalShortcuts"};
constexpr QLatin1StringView SESSION_INTERFACE{"org.freedesktop.portal.Session"};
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

namespace {

using app_portal::PortalRequest;

class PortalListener final : public QObject, public Listener {
    Q_OBJECT
public:
    PortalListener(KeyCombination combination, Callback callback, Failure failure)
        : Listener(combination, std::move(callback), std::move(failure))
        , bus(QDBusConnection::sessionBus()) {}
    ~PortalListener() override { stop(); }

    void start() override;
    void stop() override;
    bool bound() const override { return step == Step::bound; }

private Q_SLOTS:
    void on_activated(const QDBusObjectPath& session, const QString& shortcut_id, qulonglong,
                      const QVariantMap&);

private:
    // listed: the desktop keeps the shortcut but no key triggers it (yet).
    enum class Step { idle, creating, binding, listed, bound };

    void request(const QString& method, const QList<QVariant>& arguments);
    void on_response(uint response, const QVariantMap& results);
    void on_failed(PortalRequest::Failure failure);
    void bind();
    void give_up(const char* why, Unavailable kind);
    static bool has_trigger(const QVariantMap& results);

    QDBusConnection bus;
    Step step = Step::idle;
    QPointer<PortalRequest> pending;
    QString session_path;
};

void PortalListener::start() {
    if (step != Step::idle)
        return;
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    if (!bus.isConnected()) {
        qCInfo(log_category) << "no session bus, so no GlobalShortcuts portal";
        fail(Unavailable::no_hotkeys);
        return;
    }
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), app_portal::new_token());
    step = Step::creating;
    request(QStringLiteral("CreateSession"), {options});
}

void PortalListener::request(const QString& method, const QList<QVariant>& arguments) {
    // The one before, if any, has answered and is still emitting.
    if (pending)
        pending->deleteLater();
    pending = new PortalRequest(bus, this);
    connect(pending, &PortalRequest::responded, this, &PortalListener::on_response);
    connect(pending, &PortalRequest::failed, this, &PortalListener::on_failed);
    pending->start(SHORTCUTS_INTERFACE, method, arguments,
                   {std::chrono::milliseconds(PORTAL_TIMEOUT_MS),
                    std::chrono::milliseconds(PORTAL_TIMEOUT_MS)});
}

void PortalListener::on_failed(PortalRequest::Failure failure) {
    if (failure == PortalRequest::Failure::time_limit)
        give_up("the GlobalShortcuts portal did not answer in time", Unavailable::no_hotkeys);
    else
        give_up("the desktop offers no GlobalShortcuts portal; bind a shortcut of the desktop to "
                "'tarnbeck --capture' instead",
                Unavailable::no_hotkeys);
}

void PortalListener::on_response(uint response, const QVariantMap& results) {
    if (response != 0) {
        qCInfo(log_category) << "the GlobalShortcuts portal refused, response" << response;
        give_up("the desktop refused the global shortcut", Unavailable::refused);
        return;
    }
    if (step == Step::creating) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        session_path = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                            : handle.toString();
        bind();
        return;
    }
    if (step == Step::binding) {
        // A desktop may answer yes and bind nothing: only a trigger in the
        // answer says a key reaches us.
        if (!has_trigger(results)) {
            step = Step::listed;
            qCInfo(log_category) << "the GlobalShortcuts portal took the shortcut but gave it no "
                                    "trigger, so no key is bound";
            fail(Unavailable::no_hotkeys);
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

void PortalListener::bind() {
    // Subscribed before binding, so the first press is not lost.
    bus.connect(app_portal::SERVICE, app_portal::PATH, SHORTCUTS_INTERFACE,
                QStringLiteral("Activated"), this,
                SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    QVariantMap shortcut_options;
    shortcut_options.insert(QStringLiteral("description"),
                            QStringLiteral("Select a screen area to read its text"));
    shortcut_options.insert(QStringLiteral("preferred_trigger"),
                            QString::fromStdString(portal_trigger(combination)));
    const QList<PortalShortcut> shortcuts{{QStringLiteral("capture"), shortcut_options}};
    step = Step::binding;
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_path)), QVariant::fromValue(shortcuts),
             QString(), QVariantMap()});
}

void PortalListener::on_activated(const QDBusObjectPath& session, const QString& shortcut_id,
                                  qulonglong, const QVariantMap&) {
    if ((step == Step::bound || step == Step::listed) && session.path() == session_path &&
        shortcut_id == QLatin1String("capture"))
        callback();
}

void PortalListener::give_up(const char* why, Unavailable kind) {
    qCInfo(log_category) << why;
    stop();
    fail(kind);
}

void PortalListener::stop() {
    if (pending) {
        pending->cancel();
        // It may be the one emitting now.
        pending->deleteLater();
        pending = nullptr;
    }
    bus.disconnect(app_portal::SERVICE, app_portal::PATH, SHORTCUTS_INTERFACE,
                   QStringLiteral("Activated"), this,
                   SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    if (!session_path.isEmpty()) {
        // Closing the session takes the shortcut away from the desktop again.
        bus.call(QDBusMessage::createMethodCall(app_portal::SERVICE, session_path,
                                                SESSION_INTERFACE, QStringLiteral("Close")),
                 QDBus::NoBlock);
        session_path.clear();
    }
    step = Step::idle;
}

} // namespace

std::unique_ptr<Listener> make_portal_listener(KeyCombination combination,
                                               Listener::Callback callback,
                                               Listener::Failure failure) {
    return std::make_unique<PortalListener>(combination, std::move(callback), std::move(failure));
}

} // namespace hotkey_listener

#include "portal.moc"
