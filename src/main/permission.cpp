// The desktop's permission store keeps the user's answer to "Allow
// Applications to Take Screenshots?" for good; deleting our entry makes the
// desktop ask again.
#include "main/shortcut.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace app_main {

namespace {

constexpr QLatin1StringView STORE_SERVICE{"org.freedesktop.impl.portal.PermissionStore"};
constexpr QLatin1StringView STORE_PATH{"/org/freedesktop/impl/portal/PermissionStore"};
constexpr QLatin1StringView STORE_INTERFACE{"org.freedesktop.impl.portal.PermissionStore"};
// Applies to each call separately, so allow_screenshots, which makes two, can block for about
// twice as long.
constexpr int CALL_TIMEOUT_MS = 10000;

// Shared by the two ways the store can say so: a NotFound error and an empty answer. Both count as
// success.
constexpr QLatin1StringView NOTHING_STORED{
    "No answer about screenshots is stored for Tarnbeck; nothing was changed.\n"};

// Table, id, and the application: unsandboxed applications are "".
const QList<QVariant> OUR_ENTRY{QStringLiteral("screenshot"), QStringLiteral("screenshot"),
                                QString()};

// Both methods used here take the same three arguments. A failure comes back as an error message
// and not as an exception, so callers must check the reply's type.
QDBusMessage call(const QString& method) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(STORE_SERVICE, STORE_PATH, STORE_INTERFACE, method);
    message.setArguments(OUR_ENTRY);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, CALL_TIMEOUT_MS);
}

} // namespace

// Reads the entry before deleting it, so the user learns whether a refusal, another answer or
// nothing was stored.
Told allow_screenshots() {
    if (!QDBusConnection::sessionBus().isConnected())
        return {false, QStringLiteral("There is no session bus, so the desktop's permission "
                                      "store cannot be reached; nothing was changed.\n")};
    const QDBusMessage stored = call(QStringLiteral("GetPermission"));
    if (stored.type() != QDBusMessage::ReplyMessage) {
        // Only the end of the error name is compared, whatever prefix the store uses.
        if (stored.errorName().endsWith(QLatin1StringView(".NotFound")))
            return {true, QString(NOTHING_STORED)};
        return {false, QStringLiteral("The desktop's permission store did not answer (") +
                           stored.errorMessage() + QStringLiteral("); nothing was changed.\n")};
    }
    // A reply without arguments yields an invalid QVariant and so an empty list, which is treated
    // as nothing stored.
    const QStringList answer = stored.arguments().value(0).toStringList();
    if (answer.isEmpty())
        return {true, QString(NOTHING_STORED)};
    const QDBusMessage deleted = call(QStringLiteral("DeletePermission"));
    if (deleted.type() != QDBusMessage::ReplyMessage)
        return {false, QStringLiteral("The desktop's permission store kept its answer (") +
                           deleted.errorMessage() + QStringLiteral(").\n")};
    // A stored "no" is reported as a refusal; a "yes" gets the neutral wording.
    return {true, (answer.contains(QStringLiteral("no"))
                       ? QStringLiteral("Cleared the stored refusal of screenshots.")
                       : QStringLiteral("Cleared the stored answer about screenshots.")) +
                      QStringLiteral(" At the next capture the desktop asks again: answer "
                                     "Allow.\n")};
}

} // namespace app_main
