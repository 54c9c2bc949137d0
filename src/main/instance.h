// One application per user and desktop session: a later start hands its
// request to the running one over a local socket and exits.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QLatin1StringView>
#include <QLocalServer>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class QLocalSocket;
class QWidget;

namespace app_main {

inline constexpr QLatin1StringView CAPTURE_SWITCH{"--capture"};

// What a start asks of the application.
enum class InstanceRequest {
    show,    // bring the window to the front
    capture, // begin a selection, as the hotkey does
};

// The request of a command line (raw arguments, program first).
InstanceRequest request_of(const QByteArrayList& arguments);

// The socket's name, with the display in it (hashed when long), so that two
// desktop sessions of one user each have their own application. On Linux a
// path in a private folder of ours: the runtime directory when it is one
// (ours, shut to others, writable), else our own folder in the temporary
// folder, made 0700 and its owner checked. A link, file, folder or FIFO
// planted at either place is never followed, removed or used. Empty, with
// the reason in *problem, when no private place is to be had. Elsewhere a
// bare name (a named pipe on Windows).
QString instance_server_name(const QProcessEnvironment& environment, QString* problem = nullptr);

// One request as it travels: a line with the request's word ("copy-" before
// it with --copy) and, for show, the desktop's activation token when there
// is one (Wayland's XDG_ACTIVATION_TOKEN), which lets the running window
// take the focus. A capture with copy copies that capture's text; a show
// with copy makes the running window copy every capture from then on.
struct InstanceMessage {
    InstanceRequest request = InstanceRequest::show;
    QString activation_token;
    bool copy = false;

    friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;
};
QByteArray encode_instance_message(const InstanceMessage& message);

// The token the launching desktop handed this process: XDG_ACTIVATION_TOKEN,
// else DESKTOP_STARTUP_ID, where launchers built on GLib before 2.76 put
// the xdg-activation token too. Empty when neither is set.
QString activation_token_of(const QProcessEnvironment& environment);
std::optional<InstanceMessage> decode_instance_message(const QByteArray& line);

inline constexpr std::chrono::milliseconds INSTANCE_TIMEOUT{2000};

// Hands the message to the instance listening on name; true once that
// instance has acknowledged it. False at once when none listens (no socket,
// or a stale one left by a crash) or when another user's process does, and
// after the timeout when one hangs.
bool send_to_running_instance(const QString& name, const InstanceMessage& message,
                              std::chrono::milliseconds timeout = INSTANCE_TIMEOUT);

// The running instance's end: listens on the name and emits each message it
// receives, after acknowledging it. Serves a few clients at once, only this
// user's, and drops one that does not send its request in time.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);

    // Listens on name. A socket left by a crashed instance is replaced; one
    // whose instance still answers is not. False when listening failed.
    bool listen(const QString& name);
    QString error() const { return listen_error; }

Q_SIGNALS:
    void received(const app_main::InstanceMessage& message);

private:
    void take_clients();
    void serve(QLocalSocket* socket);

    QLocalServer server;
    QString listen_error;
    int clients = 0;
};

// Raises the window and asks the window system to give it the focus; on
// Wayland that takes the activation token of the start that asked for it.
// A window hidden for a selection stays hidden.
void bring_to_front(QWidget& window, const QString& activation_token);

} // namespace app_main
