// A stand-in for xdg-desktop-portal on a private session bus: the Screenshot
// and GlobalShortcuts interfaces, answering as told on the command line.
//
//   fake_portal [--screenshot ok:PNG|uri:URI|refuse:CODE|silent|hung] [--files DIR]
//               [--answer-after MS] [--moved] [--answer-first]
//               [--shortcuts ok|untriggered|refuse|silent] [--until-killed]
//
// --shortcuts ok binds each shortcut to its preferred trigger and lists it
// so; untriggered answers yes and lists them without a trigger, as a
// desktop that binds no key does.
//
// Owns org.freedesktop.portal.Desktop, then prints "ready". What happens is
// printed as lines: "screenshot", "picture PATH" (the file handed
// out), "answered", "create-session", "bind ID TRIGGER", "closed". Commands on standard input:
// "activate ID" emits Activated for the shortcut in the open session; "close-session" closes that
// session from the desktop's side (Session.Closed), printing "closed". A screenshot answer copies
// PNG to a new file and hands out its URI, as a real portal does; uri: hands out URI as it is;
// hung never returns from the call. --answer-after answers a screenshot that much later (the
// picture written then), as a portal showing a dialog does; --moved puts the Request at a path
// other than the token's, as portals older than handle_token do; --answer-first sends the
// answer before the call's reply. Ends with its input, or with --until-killed only when killed.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr auto DESKTOP_PATH = "/org/freedesktop/portal/desktop";
constexpr auto REQUEST_INTERFACE = "org.freedesktop.portal.Request";
constexpr auto SHORTCUTS_INTERFACE = "org.freedesktop.portal.GlobalShortcuts";

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

struct Shortcut {
    QString id;
    QVariantMap options;
};

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Shortcut)

namespace {

// How the screenshot's Request is answered.
struct Answering {
    int after_ms = 0;
    bool moved = false;
    bool first = false;
};

class FakePortal final : public QDBusVirtualObject {
public:
    FakePortal(QString screenshot, QString files, QString shortcuts, Answering answering)
        : screenshot(std::move(screenshot))
        , files(std::move(files))
        , shortcuts(std::move(shortcuts))
        , answering(answering) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        bus = connection;
        const QString member = message.member();
        const QString interface = message.interface();
        if (interface == QLatin1String("org.freedesktop.portal.Screenshot") &&
            member == QLatin1String("Screenshot"))
            return on_screenshot(message);
        if (interface == QLatin1String(SHORTCUTS_INTERFACE) &&
            member == QLatin1String("CreateSession"))
            return on_create_session(message);
        if (interface == QLatin1String(SHORTCUTS_INTERFACE) &&
            member == QLatin1String("BindShortcuts"))
            return on_bind(message);
        if (interface == QLatin1String("org.freedesktop.portal.Session") &&
            member == QLatin1String("Close") && message.path() == session_path) {
            say(QStringLiteral("closed"));
            session_path.clear();
            bus.send(message.createReply());
            return true;
        }
        return false;
    }

    void close_session() {
        if (session_path.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(
            session_path, QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Closed"));
        signal << QVariantMap();
        bus.send(signal);
        session_path.clear();
        say(QStringLiteral("closed"));
    }

    void activate(const QString& id) {
        if (session_path.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(DESKTOP_PATH),
                                                         QLatin1String(SHORTCUTS_INTERFACE),
                                                         QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session_path)) << id
               << quint64(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
        bus.send(signal);
    }

private:
    static QVariantMap options_of(const QVariant& argument) {
        return qdbus_cast<QVariantMap>(argument);
    }

    // The Request path of the caller's token (or, moved, one of ours).
    static QString request_path(const QDBusMessage& message, const QVariantMap& options,
                                bool moved = false) {
        if (moved)
            return QLatin1String(DESKTOP_PATH) + QStringLiteral("/request/moved/%1").arg(++moves);
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        return QLatin1String(DESKTOP_PATH) + QStringLiteral("/request/") + sender + u'/' +
               options.value(QStringLiteral("handle_token")).toString();
    }

    void reply_path(const QDBusMessage& message, const QString& path) {
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    }

    // The Request path of the caller's token, answered with the path.
    QString reply_request(const QDBusMessage& message, const QVariantMap& options) {
        const QString path = request_path(message, options);
        reply_path(message, path);
        return path;
    }

    void respond(const QString& request_path, uint code, const QVariantMap& results) {
        QDBusMessage signal = QDBusMessage::createSignal(
            request_path, QLatin1String(REQUEST_INTERFACE), QStringLiteral("Response"));
        signal << code << results;
        bus.send(signal);
    }

    bool on_screenshot(const QDBusMessage& message) {
        say(QStringLiteral("screenshot"));
        if (screenshot == QLatin1String("hung"))
            return true; // no reply ever
        const QString path =
            request_path(message, options_of(message.arguments().value(1)), answering.moved);
        if (!answering.first)
            reply_path(message, path);
        const QDBusMessage call = message;
        const auto answer = [this, path, call] {
            answer_screenshot(path);
            if (answering.first)
                reply_path(call, path);
        };
        if (answering.after_ms > 0)
            QTimer::singleShot(answering.after_ms, answer);
        else
            answer();
        return true;
    }

    void answer_screenshot(const QString& path) {
        if (screenshot.startsWith(QLatin1String("refuse:"))) {
            respond(path, screenshot.mid(7).toUInt(), {});
        } else if (screenshot.startsWith(QLatin1String("uri:"))) {
            respond(path, 0, {{QStringLiteral("uri"), screenshot.mid(4)}});
        } else if (screenshot.startsWith(QLatin1String("ok:"))) {
            const QString picture =
                QDir(files).filePath(QStringLiteral("screenshot-%1.png").arg(++pictures));
            // Written anew, as a portal does, never a copy with the old times.
            QFile source(screenshot.mid(3));
            QFile target(picture);
            if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly))
                target.write(source.readAll());
            target.close();
            say(QStringLiteral("picture ") + picture);
            respond(path, 0, {{QStringLiteral("uri"), QUrl::fromLocalFile(picture).toString()}});
        } else {
            return; // silent
        }
        say(QStringLiteral("answered"));
    }

    bool on_create_session(const QDBusMessage& message) {
        say(QStringLiteral("create-session"));
        const QVariantMap options = options_of(message.arguments().value(0));
        const QString path = reply_request(message, options);
        if (shortcuts == QLatin1String("refuse")) {
            respond(path, 2, {});
        } else if (shortcuts == QLatin1String("ok") || shortcuts == QLatin1String("untriggered")) {
            QString sender = message.service().mid(1);
            sender.replace(u'.', u'_');
            session_path = QLatin1String(DESKTOP_PATH) + QStringLiteral("/session/") + sender +
                           u'/' + options.value(QStringLiteral("session_handle_token")).toString();
            respond(path, 0, {{QStringLiteral("session_handle"), session_path}});
        }
        return true;
    }

    bool on_bind(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        const auto bound = qdbus_cast<QList<Shortcut>>(arguments.value(1));
        for (const Shortcut& shortcut : bound)
            say(QStringLiteral("bind %1 %2")
                    .arg(shortcut.id,
                         shortcut.options.value(QStringLiteral("preferred_trigger")).toString()));
        QList<Shortcut> listed;
        for (const Shortcut& shortcut : bound) {
            QVariantMap options{{QStringLiteral("description"),
                                 shortcut.options.value(QStringLiteral("description"))}};
            if (shortcuts == QLatin1String("ok"))
                options.insert(QStringLiteral("trigger_description"),
                               shortcut.options.value(QStringLiteral("preferred_trigger")));
            listed.append({shortcut.id, options});
        }
        const QString path = reply_request(message, options_of(arguments.value(3)));
        respond(path, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(listed)}});
        return true;
    }

    QDBusConnection bus{QString()};
    const QString screenshot;
    const QString files;
    const QString shortcuts;
    const Answering answering;
    QString session_path;
    int pictures = 0;
    static inline int moves = 0;
};

QString option(const QStringList& arguments, const QString& name, const QString& fallback) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    const QStringList arguments = QCoreApplication::arguments();
    const Answering answering{
        option(arguments, QStringLiteral("--answer-after"), QStringLiteral("0")).toInt(),
        arguments.contains(QStringLiteral("--moved")),
        arguments.contains(QStringLiteral("--answer-first"))};
    FakePortal portal(option(arguments, QStringLiteral("--screenshot"), QStringLiteral("silent")),
                      option(arguments, QStringLiteral("--files"), QStringLiteral(".")),
                      option(arguments, QStringLiteral("--shortcuts"), QStringLiteral("silent")),
                      answering);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QLatin1String(DESKTOP_PATH), &portal,
                                   QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        say(QStringLiteral("error: %1").arg(bus.lastError().message()));
        return 1;
    }
    say(QStringLiteral("ready"));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&portal, &input, &pending] {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            if (!QCoreApplication::arguments().contains(QStringLiteral("--until-killed")))
                QCoreApplication::quit();
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString command = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (command.startsWith(QLatin1String("activate ")))
                portal.activate(command.mid(9));
            else if (command == QLatin1String("close-session"))
                portal.close_session();
        }
    });
    return QCoreApplication::exec();
}
