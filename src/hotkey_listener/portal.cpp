// The GlobalShortcuts portal: a session with the desktop, one shortcut bound
// in it, and the desktop's Activated signal for each press. Everything runs on
// the GUI thread, through the event loop.
#include "app/portal_request.h"
#include "hotkey_listener/backend_p.h"
#include "hotkey_listener/log_p.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <algorithm>

namespace hotkey_listener {

namespace {

constexpr QLatin1StringView SHORTCUTS_INTERFACE{"org.freedesktop.portal.GlobalShortcuts"};
constexpr QLatin1StringView SESSION_INTERFACE{"org.freedesktop.portal.Session"};

// A session lost this soon after binding counts as taken back at once.
constexpr qint64 QUICK_LOSS_MS = 10000;
constexpr int MAX_QUICK_LOSSES = 3;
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
    void on_session_closed();

private:
    // listed: the desktop keeps the shortcut but no key triggers it (yet).
    enum class Step { idle, creating, binding, listed, bound };

    void request(const QString& method, const QList<QVariant>& arguments);
    void on_response(uint response, const QVariantMap& results);
    void on_failed(PortalRequest::Failure failure);
    void bind();
    void give_up(const char* why, Unavailable kind);
    static bool has_trigger(const QVariantMap& results);

    // Keeping the shortcut: the desktop may close the session, or the portal
    // may restart (its bus name changing hands); either way we ask again.
    void on_bound();
    void watch_session(bool watch);
    void on_portal_owner_changed(const QString&, const QString& old_owner,
                                 const QString& new_owner);
    void ask_again(const char* why);
    void drop_session();

    QDBusConnection bus;
    Step step = Step::idle;
    QPointer<PortalRequest> pending;
    QString session_path;
    QPointer<QDBusServiceWatcher> portal_owner;
    // Asking again after a loss: a failure now is told to the user.
    bool recovering = false;
    // Sessions lost soon after being bound, in a row.
    int quick_losses = 0;
    QElapsedTimer bound_since;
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
    // Watched from the first request on, so that a portal going away at any
    // step is seen.
    if (!portal_owner) {
        portal_owner = new QDBusServiceWatcher(app_portal::SERVICE, bus,
                                               QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(portal_owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &PortalListener::on_portal_owner_changed);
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
        watch_session(true);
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
        on_bound();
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
    const bool was_recovering = recovering;
    stop();
    // Last statement: the receiver may stop this listener.
    fail(was_recovering ? Unavailable::lost : kind);
}

void PortalListener::on_bound() {
    recovering = false;
    bound_since.start();
}

void PortalListener::watch_session(bool watch) {
    if (session_path.isEmpty())
        return;
    if (watch)
        bus.connect(app_portal::SERVICE, session_path, SESSION_INTERFACE, QStringLiteral("Closed"),
                    this, SLOT(on_session_closed()));
    else
        bus.disconnect(app_portal::SERVICE, session_path, SESSION_INTERFACE,
                       QStringLiteral("Closed"), this, SLOT(on_session_closed()));
}

void PortalListener::on_session_closed() {
    if (step != Step::idle)
        ask_again("the desktop closed the shortcut's session; asking again");
}

void PortalListener::on_portal_owner_changed(const QString&, const QString& old_owner,
                                             const QString& new_owner) {
    // Our session went with the portal that held it.
    if (!old_owner.isEmpty() && step != Step::idle) {
        ask_again("the GlobalShortcuts portal went away");
        return;
    }
    if (!new_owner.isEmpty() && recovering && step == Step::idle) {
        qCInfo(log_category) << "the GlobalShortcuts portal is back; asking again";
        start();
    }
}

void PortalListener::ask_again(const char* why) {
    qCInfo(log_category) << why;
    // A desktop that keeps taking the shortcut back is not asked for ever.
    quick_losses =
        bound_since.isValid() && bound_since.elapsed() < QUICK_LOSS_MS ? quick_losses + 1 : 1;
    if (quick_losses >= MAX_QUICK_LOSSES) {
        recovering = true;
        give_up("the desktop keeps taking the shortcut back", Unavailable::lost);
        return;
    }
    drop_session();
    recovering = true;
    // Asked at once where the portal is there or the bus starts it on
    // demand; else once it is back.
    const QDBusConnectionInterface* names = bus.interface();
    if (names->isServiceRegistered(app_portal::SERVICE).value() ||
        names->activatableServiceNames().value().contains(app_portal::SERVICE))
        start();
}

void PortalListener::drop_session() {
    if (pending) {
        pending->cancel();
        // It may be the one emitting now.
        pending->deleteLater();
        pending = nullptr;
    }
    watch_session(false);
    bus.disconnect(app_portal::SERVICE, app_portal::PATH, SHORTCUTS_INTERFACE,
                   QStringLiteral("Activated"), this,
                   SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    session_path.clear();
    bound_since.invalidate();
    step = Step::idle;
}

void PortalListener::stop() {
    if (!session_path.isEmpty()) {
        // Closing the session takes the shortcut away from the desktop again.
        bus.call(QDBusMessage::createMethodCall(app_portal::SERVICE, session_path,
                                                SESSION_INTERFACE, QStringLiteral("Close")),
                 QDBus::NoBlock);
    }
    drop_session();
    if (portal_owner)
        portal_owner->deleteLater(); // it may be the one emitting now
    portal_owner = nullptr;
    recovering = false;
    quick_losses = 0;
}

} // namespace

std::unique_ptr<Listener> make_portal_listener(KeyCombination combination,
                                               Listener::Callback callback,
                                               Listener::Failure failure) {
    return std::make_unique<PortalListener>(combination, std::move(callback), std::move(failure));
}

} // namespace hotkey_listener

#include "portal.moc"
