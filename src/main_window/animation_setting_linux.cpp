// GNOME's "enable-animations", through the desktop's Settings portal, and
// KWin's closing effects, from KWin itself.
#include "app/session.h"
#include "main_window/closing_animation_p.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStringList>
#include <algorithm>

namespace main_window {

namespace {

const QString PORTAL = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SETTINGS = QStringLiteral("org.freedesktop.portal.Settings");
const QString NAME_SPACE = QStringLiteral("org.gnome.desktop.interface");
const QString KEY = QStringLiteral("enable-animations");

// The portal wraps the value in a variant, older ones twice.
std::optional<bool> as_bool(QVariant value) {
    // Unwraps to whatever depth the value has. Anything but a bool inside gives nullopt rather
    // than false, and the callers then keep what they knew.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// Keeps a DesktopAnimations in step with the portal: one read for the value at the start, then a
// signal for each change. It is a child of the object it refers to, so it is deleted with it and
// needs no other owner.
class SettingWatch final : public QObject {
    Q_OBJECT
public:
    explicit SettingWatch(DesktopAnimations& setting)
        : QObject(&setting)
        , setting(setting) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Subscribed before the read is sent, so a change made while the answer is on its way is
        // not missed. The slot is found by name at run time, so the types in SLOT must match those
        // of changed().
        bus.connect(PORTAL, PATH, SETTINGS, QStringLiteral("SettingChanged"), this,
                    SLOT(changed(QString, QString, QDBusVariant)));
        // Sent without blocking. Until the answer comes animates() stays empty, which
        // closing_animation() takes as animated, so an early capture on GNOME still allows the 150
        // ms.
        QDBusMessage read =
            QDBusMessage::createMethodCall(PORTAL, PATH, SETTINGS, QStringLiteral("Read"));
        read << NAME_SPACE << KEY;
        auto* const watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](auto* call) {
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (!reply.isError())
                if (const auto on = as_bool(QVariant::fromValue(reply.value())))
                    this->setting.take(*on);
            call->deleteLater();
        });
    }

private Q_SLOTS:
    void changed(const QString& name_space, const QString& key, const QDBusVariant& value) {
        // The portal sends this signal for other settings too.
        if (name_space != NAME_SPACE || key != KEY)
            return;
        if (const auto on = as_bool(QVariant::fromValue(value)))
            setting.take(*on);
    }

private:
    DesktopAnimations& setting;
};

// The effects that animate a closing window, KWin's own and its usual ones.
const QStringList KWIN_CLOSING_EFFECTS{
    QStringLiteral("kwin4_effect_scale"), QStringLiteral("kwin4_effect_fade"),
    QStringLiteral("glide"), QStringLiteral("kwin4_effect_glide"), QStringLiteral("fallapart")};

// Takes true when at least one listed effect is loaded, else false: "glide" alone gives true, an
// empty list false. A failed call takes nothing, so the earlier answer stands.
void ask_kwin(DesktopAnimations& setting) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Effects"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.kwin.Effects") << QStringLiteral("loadedEffects");
    auto* const watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, 5000), &setting);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &setting,
                     [&setting](QDBusPendingCallWatcher* call) {
                         const QDBusPendingReply<QDBusVariant> reply = *call;
                         if (!reply.isError()) {
                             const QStringList loaded = reply.value().variant().toStringList();
                             setting.take(std::any_of(
                                 KWIN_CLOSING_EFFECTS.begin(), KWIN_CLOSING_EFFECTS.end(),
                                 [&loaded](const QString& name) { return loaded.contains(name); }));
                         }
                         // Each refresh makes a new watcher, and without this they would pile up
                         // until the setting is destroyed. The deletion is deferred because the
                         // watcher is still emitting.
                         call->deleteLater();
                     });
}

bool on_kde() {
    return app_session::is_desktop(QProcessEnvironment::systemEnvironment(), u"KDE");
}

} // namespace

DesktopAnimations::DesktopAnimations(QObject* parent)
    : QObject(parent) {
    if (app_session::is_desktop(QProcessEnvironment::systemEnvironment(), u"GNOME"))
        new SettingWatch(*this);
    refresh();
}

// CaptureFlow::request() reads animates() before calling this, so the answer serves the next
// capture. Outside KDE nothing is asked; on GNOME SettingWatch follows the changes.
void DesktopAnimations::refresh() {
    if (on_kde())
        ask_kwin(*this);
}

} // namespace main_window

#include "animation_setting_linux.moc"
