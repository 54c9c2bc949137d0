// KDE Plasma: a command shortcut, made the way System Settings > Shortcuts >
// Add Command makes one: a hidden desktop file among the user's
// applications, which the desktop's shortcut service (kglobalaccel) is asked
// to read, and the key set on its launch action.
#include "main/shortcut_p.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace app_main::shortcut {

namespace {

constexpr QLatin1StringView SERVICE{"org.kde.kglobalaccel"};
constexpr QLatin1StringView PATH{"/kglobalaccel"};
constexpr QLatin1StringView INTERFACE{"org.kde.KGlobalAccel"};
// Serves both as the desktop file's name and as the component's id in the service, and holders
// knows our own shortcut by it; the uses must stay the same.
constexpr QLatin1StringView COMPONENT{"net.local.tarnbeck-capture.desktop"};
constexpr QLatin1StringView FRIENDLY{"Tarnbeck"};
constexpr int CALL_TIMEOUT_MS = 10000;

// Both fields prefer the readable name and fall back to the id. An empty component marks the
// shortcut as ours, which bind_kde tests for.
struct Holder {
    QString action;
    QString component;
};

// What kglobalaccel says holds the key: (action, its name, component, its
// name, context, its name, keys, default keys) per shortcut.
QList<Holder> holders(const QDBusMessage& reply) {
    QList<Holder> found;
    // The reply holds an array of structures, which has to be unpacked by hand. The reads must
    // follow the order and types of the fields exactly, and each beginning needs its matching end.
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString action, action_name, component, component_name, context, context_name;
        QList<int> keys, defaults;
        list.beginStructure();
        list >> action >> action_name >> component >> component_name >> context >> context_name >>
            keys >> defaults;
        list.endStructure();
        found.append({action_name.isEmpty() ? action : action_name,
                      component_name.isEmpty() ? component : component_name});
        // The id is compared and not the readable name, which is only display text.
        if (component == COMPONENT)
            found.last().component.clear(); // ours
    }
    list.endArray();
    return found;
}

// Blocks until the answer or the time limit. A failure comes back as a message of another type
// than ReplyMessage, with its reason in errorMessage, so callers have to look at the type.
QDBusMessage call(const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, CALL_TIMEOUT_MS);
}

// The order differs from the one holders reads: here the component's id comes before the action's,
// and the two readable names follow.
QStringList action_id(QLatin1StringView action, QLatin1StringView action_name) {
    // Component, action, component's name, action's name.
    return {COMPONENT, action, FRIENDLY, action_name};
}

QString desktop_file_path() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
        .filePath(COMPONENT);
}

bool write_desktop_file(const QString& path, const QString& command) {
    // The user's applications folder may not exist yet, and opening the file would not create it.
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure leaves an
    // existing file as it was. It also remembers a failed write, which is why the result of write
    // is not looked at and commit's is returned.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tarnbeck\n"
                                        "Comment=Select a screen area to read its text\n"
                                        "Exec=") +
                         command +
                         QStringLiteral("\nIcon=tarnbeck\nNoDisplay=true\n"
                                        "X-KDE-GlobalAccel-CommandShortcut=true\n");
    file.write(text.toUtf8());
    return file.commit();
}

QString undo_lines(const QString& path, const hotkey_listener::KeyCombination& key) {
    return QStringLiteral("To undo it, remove 'Tarnbeck' (") + key_text(key) +
           QStringLiteral(") under System Settings > Shortcuts, or delete ") + path +
           QStringLiteral(" and log in again.\n");
}

} // namespace

// Asks who holds the key, writes the desktop file, has the service read it, sets the key and then
// asks again. The file must be there before the registration, because that is what makes the
// service read it.
Told bind_kde(const QString& command, const hotkey_listener::KeyCombination& key) {
    if (!QDBusConnection::sessionBus().isConnected())
        return {false, QStringLiteral("There is no session bus, so KDE's shortcut service cannot "
                                      "be reached; nothing was changed.\n")};
    const QString keys = key_text(key);
    // The same code is used to look for a holder, to set the key and to check the result, so all
    // three speak of one key.
    const int code = kde_key(key);
    const QDBusMessage taken = call(QStringLiteral("getGlobalShortcutsByKey"), {code});
    if (taken.type() != QDBusMessage::ReplyMessage)
        return {false, QStringLiteral("KDE's shortcut service did not answer (") +
                           taken.errorMessage() + QStringLiteral("); nothing was changed.\n")};
    const QString path = desktop_file_path();
    bool ours = false;
    // The key can have several holders. Our own is only noted and the search goes on, so another
    // application's shortcut still refuses the request even when ours was found first.
    for (const Holder& holder : holders(taken)) {
        if (holder.component.isEmpty()) {
            ours = true;
            continue;
        }
        return {false, keys + QStringLiteral(" is already taken on this desktop, by '") +
                           holder.action + QStringLiteral("' of ") + holder.component +
                           QStringLiteral("; nothing was changed. Free it under System Settings "
                                          "> Shortcuts, then run this again, or bind another key "
                                          "there to:\n  ") +
                           command + u'\n'};
    }
    // Comes after the search, so a taken key leaves the file untouched, and before the test of
    // ours, so a repeated run still brings in a changed program path.
    if (!write_desktop_file(path, command))
        return {false, QStringLiteral("Cannot write ") + path +
                           QStringLiteral("; nothing was changed.\n")};
    // The key is already on our component, so neither the registration nor the setting of the key
    // is repeated.
    if (ours)
        return {true, keys +
                          QStringLiteral(" already runs Tarnbeck on this desktop; its "
                                         "command is now '") +
                          command + QStringLiteral("'.\n") + undo_lines(path, key)};
    // Registering an action of the component makes the service read the
    // desktop file, which gives it the launch action; the stand-in goes again.
    const QStringList reader = action_id(QLatin1StringView(""), QLatin1StringView(""));
    call(QStringLiteral("doRegister"), {reader});
    call(QStringLiteral("unRegister"), {reader});
    // Sets the key on the launch action that the desktop file brought in, not on the one just
    // registered and removed. The list is wrapped by fromValue so that it travels as an array of
    // integers, here with a single code.
    const QDBusMessage set = call(
        QStringLiteral("setForeignShortcut"),
        {action_id(QLatin1StringView("_launch"), FRIENDLY), QVariant::fromValue(QList<int>{code})});
    const QDBusMessage check = call(QStringLiteral("getGlobalShortcutsByKey"), {code});
    const QList<Holder> now = holders(check);
    // A reply alone does not show that the key was taken, so our component must also appear among
    // the key's holders now.
    const bool bound =
        set.type() == QDBusMessage::ReplyMessage &&
        std::any_of(now.begin(), now.end(), [](const Holder& h) { return h.component.isEmpty(); });
    if (!bound) {
        // The file was written ahead of the key, so it is removed when the key was not taken.
        QFile::remove(path);
        return {false, QStringLiteral("KDE's shortcut service did not take the shortcut (") +
                           set.errorMessage() + QStringLiteral("); nothing was changed.\n")};
    }
    return {true, QStringLiteral("Bound ") + keys + QStringLiteral(" to '") + command +
                      QStringLiteral("' as a KDE command shortcut named 'Tarnbeck'.\n") +
                      undo_lines(path, key)};
}

} // namespace app_main::shortcut
