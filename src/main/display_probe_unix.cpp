// Display servers on Unix: an X server through XCB, a Wayland compositor
// through its socket. Each probe connects and hangs up at once.
#include "main/main_p.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace app_main {

namespace {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

bool x11_answers(const QByteArray& display) {
    if (display.isEmpty())
        return false;
    // xcb_connect gives an object in an error state, never null, on failure.
    const std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(
        xcb_connect(display.constData(), nullptr));
    return xcb_connection_has_error(connection.get()) == 0;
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

bool display_answers(const QProcessEnvironment& environment) {
    // A socket handed over by the parent cannot be tried without using it up.
    if (!environment.value(QStringLiteral("WAYLAND_SOCKET")).isEmpty())
        return true;
    return unix_socket_answers(wayland_socket(environment)) ||
           x11_answers(environment.value(QStringLiteral("DISPLAY")).toLocal8Bit());
}

} // namespace app_main
