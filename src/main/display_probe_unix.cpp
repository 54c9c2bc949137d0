// Display servers on Unix: an X server through XCB, a Wayland compositor
// through its socket. Each probe connects and hangs up at once.
#include "main/main_p.h"

#include <QFile>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace app_main {

namespace {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// xcb_connect waits for the server's answer to the connection setup with
// no limit: a server that takes the connection but never answers (an
// Xwayland stuck in its own start-up) would hold it for good. So it runs on
// a thread of its own, and the caller waits for it only so long.
Reach x11_reach(const QByteArray& display, std::chrono::milliseconds time) {
    if (display.isEmpty())
        return Reach::absent;
    struct Attempt {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<bool> connected;
    };
    const auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, display] {
        // xcb_connect gives an object in an error state, never null, on failure.
        const std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(
            xcb_connect(display.constData(), nullptr));
        const bool connected = xcb_connection_has_error(connection.get()) == 0;
        const std::lock_guard lock(attempt->mutex);
        attempt->connected = connected;
        attempt->finished.notify_all();
    }).detach();
    std::unique_lock lock(attempt->mutex);
    if (!attempt->finished.wait_for(lock, time, [&] { return attempt->connected.has_value(); }))
        return Reach::silent;
    return *attempt->connected ? Reach::answers : Reach::absent;
}

class Socket {
public:
    Socket()
        : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (fd >= 0)
            ::close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    const int fd;
};

// Non-blocking, so that a compositor too busy to take the connection cannot
// hold start-up: it answered if it is there at all.
bool unix_socket_answers(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const Socket socket;
    if (socket.fd < 0)
        return false;
    return ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
           errno == EAGAIN;
}

// Where libwayland looks: an absolute WAYLAND_DISPLAY as it is, else that
// name in XDG_RUNTIME_DIR.
QByteArray wayland_socket(const QProcessEnvironment& environment) {
    const QString name = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (name.isEmpty() || name.startsWith(u'/'))
        return QFile::encodeName(name);
    const QString folder = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (folder.isEmpty())
        return {};
    return QFile::encodeName(folder + u'/' + name);
}

} // namespace

Reach display_reach(const QProcessEnvironment& environment, DisplayServer server,
                    std::chrono::milliseconds x11_time) {
    if (server != DisplayServer::x11) {
        // A socket handed over by the parent cannot be tried without using it up.
        if (!environment.value(QStringLiteral("WAYLAND_SOCKET")).isEmpty() ||
            unix_socket_answers(wayland_socket(environment)))
            return Reach::answers;
        if (server == DisplayServer::wayland)
            return Reach::absent;
    }
    return x11_reach(environment.value(QStringLiteral("DISPLAY")).toLocal8Bit(), x11_time);
}

} // namespace app_main
