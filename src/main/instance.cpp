#include "main/instance.h"

#include "main/instance_p.h"

#include <QLocalSocket>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

namespace app_main {

namespace {

// Silent unless asked for (QT_LOGGING_RULES="tarnbeck.instance=true").
Q_LOGGING_CATEGORY(instance_log, "tarnbeck.instance", QtWarningMsg)

constexpr QLatin1StringView SHOW_WORD{"show"};
constexpr QLatin1StringView CAPTURE_WORD{"capture"};
constexpr QLatin1StringView COPY_PREFIX{"copy-"};

// Lines longer than this are no request of ours.
constexpr qsizetype MAX_LINE = 4096;

// Clients served at once; the others wait in line, taking no descriptor of
// ours beyond Qt's short queue (the kernel holds the rest).
constexpr int MAX_CLIENTS = 16;
// A client that has not sent its whole request by then is dropped.
constexpr std::chrono::milliseconds REQUEST_TIME{1500};

} // namespace

QString instance_display(const QProcessEnvironment& environment) {
    QString display = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty())
        display = environment.value(QStringLiteral("DISPLAY"));
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return display.isEmpty() ? QStringLiteral("none") : display;
}

InstanceRequest request_of(const QByteArrayList& arguments) {
    const QByteArray capture(CAPTURE_SWITCH.data(), CAPTURE_SWITCH.size());
    return arguments.indexOf(capture, 1) >= 0 ? InstanceRequest::capture : InstanceRequest::show;
}

QByteArray encode_instance_message(const InstanceMessage& message) {
    const QByteArray prefix =
        message.copy ? QByteArray(COPY_PREFIX.data(), COPY_PREFIX.size()) : QByteArray();
    if (message.request == InstanceRequest::capture)
        return prefix + QByteArray(CAPTURE_WORD.data(), CAPTURE_WORD.size()) + '\n';
    QByteArray line = prefix + QByteArray(SHOW_WORD.data(), SHOW_WORD.size());
    if (!message.activation_token.isEmpty())
        line += ' ' + message.activation_token.toUtf8();
    return line + '\n';
}

QString activation_token_of(const QProcessEnvironment& environment) {
    const QString token = environment.value(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    return token.isEmpty() ? environment.value(QStringLiteral("DESKTOP_STARTUP_ID")) : token;
}

std::optional<InstanceMessage> decode_instance_message(const QByteArray& line) {
    const QString text = QString::fromUtf8(line).trimmed();
    const qsizetype space = text.indexOf(u' ');
    QString word = space < 0 ? text : text.left(space);
    const QString rest = space < 0 ? QString() : text.mid(space + 1).trimmed();
    const bool copy = word.startsWith(COPY_PREFIX);
    if (copy)
        word.remove(0, COPY_PREFIX.size());
    if (word == CAPTURE_WORD && rest.isEmpty())
        return InstanceMessage{InstanceRequest::capture, {}, copy};
    if (word == SHOW_WORD && !rest.contains(u' '))
        return InstanceMessage{InstanceRequest::show, rest, copy};
    return std::nullopt;
}

bool send_to_running_instance(const QString& name, const InstanceMessage& message,
                              std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(name);
    const int ms = static_cast<int>(timeout.count());
    // A stale socket refuses at once; only a hung instance costs the timeout.
    if (!socket.waitForConnected(ms))
        return false;
    // Nothing goes to a stranger, not even which request this is.
    if (!peer_is_this_user(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(encode_instance_message(message));
    if (!socket.waitForBytesWritten(ms))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(ms))
            return false;
    return socket.readLine().trimmed() == "ok";
}

InstanceServer::InstanceServer(QObject* parent)
    : QObject(parent) {
    server.setSocketOptions(QLocalServer::UserAccessOption);
    // Qt stops taking connections from the kernel while this many wait.
    server.setMaxPendingConnections(MAX_CLIENTS);
    connect(&server, &QLocalServer::newConnection, this, &InstanceServer::take_clients);
}

bool InstanceServer::listen(const QString& name) {
    // With access options Qt listens by renaming a new socket over the name,
    // which would take it from a running instance: ask first whether one is.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(static_cast<int>(INSTANCE_TIMEOUT.count()))) {
        listen_error = QStringLiteral("an instance listens there already but did not take the "
                                      "request");
        return false;
    }
    // A socket file without a listener behind it was left by a crash.
    QLocalServer::removeServer(name);
    if (server.listen(name))
        return true;
    listen_error = server.errorString();
    return false;
}

void InstanceServer::take_clients() {
    while (clients < MAX_CLIENTS) {
        QLocalSocket* socket = server.nextPendingConnection();
        if (!socket)
            return;
        serve(socket);
    }
}

void InstanceServer::serve(QLocalSocket* socket) {
    socket->setParent(this);
    ++clients;
    // Its place goes to the next in line once it is gone.
    connect(socket, &QObject::destroyed, this, [this] {
        --clients;
        take_clients();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peer_is_this_user(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* too_slow = new QTimer(socket);
    too_slow->setSingleShot(true);
    connect(too_slow, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    too_slow->start(REQUEST_TIME);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, too_slow] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MAX_LINE)
                socket->abort();
            return;
        }
        too_slow->stop();
        const auto message = decode_instance_message(socket->readLine(MAX_LINE));
        // Acknowledged before it is acted on: the sender must not wait
        // while a selection starts.
        socket->write(message ? "ok\n" : "error\n");
        socket->disconnectFromServer();
        if (message) {
            qCInfo(instance_log) << "a later start asks for"
                                 << (message->request == InstanceRequest::capture ? "a capture"
                                                                                  : "the window");
            Q_EMIT received(*message);
        }
    });
}

void bring_to_front(QWidget& window, const QString& activation_token) {
    // The window hides only while a selection runs, and comes back by itself
    // when it ends; showing it now would put it over the overlays.
    if (window.isHidden())
        return;
    // Qt's Wayland platform hands this token to xdg-activation on the next
    // activation; without one the compositor may only mark the window urgent.
    if (!activation_token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activation_token.toUtf8());
    window.show();
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.raise();
    window.activateWindow();
}

} // namespace app_main
