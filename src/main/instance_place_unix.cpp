// The instance socket on Unix: a path in a private folder of ours, and the
// peer's credentials.
#include "main/instance.h"
#include "main/instance_p.h"

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app_main {

namespace {

// What fits sockaddr_un's path, with its terminating zero.
constexpr qsizetype MAX_SOCKET_PATH = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;

// Why folder is no private folder of ours, if it is not: it must be a
// folder itself (not a link), ours, shut to everyone else, and writable.
std::optional<QString> folder_problem(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return QStringLiteral("cannot be used (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("is a link");
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("is no folder");
    if (status.st_uid != ::getuid())
        return QStringLiteral("belongs to another user");
    if ((status.st_mode & 077) != 0)
        return QStringLiteral("is open to other users");
    if (::faccessat(AT_FDCWD, name.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("is not writable");
    return std::nullopt;
}

// Our own folder in the temporary folder, made shut to others when missing.
// One that is there already is checked like any other, never changed.
QString own_temporary_folder(const QProcessEnvironment& environment) {
    QString base = environment.value(QStringLiteral("TMPDIR"));
    if (!base.startsWith(u'/'))
        base = QStringLiteral("/tmp");
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    const QString folder = base + QStringLiteral("/tarnbeck-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

// Why the socket's path cannot be ours, if it cannot: something other than
// a socket of ours (live, or left by a crash) is there.
std::optional<QString> path_problem(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT ? std::nullopt
                               : std::optional(QString::fromLocal8Bit(strerror(errno)));
    if (!S_ISSOCK(status.st_mode))
        return QStringLiteral("is taken by something other than a socket");
    if (status.st_uid != ::getuid())
        return QStringLiteral("is another user's socket");
    return std::nullopt;
}

// The socket's path in folder; a display too long for it is hashed.
QString socket_path(const QString& folder, const QString& display) {
    const QString plain = folder + QStringLiteral("/tarnbeck-") + display + QStringLiteral(".sock");
    if (QFile::encodeName(plain).size() <= MAX_SOCKET_PATH)
        return plain;
    const QByteArray hash =
        QCryptographicHash::hash(display.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/tarnbeck-h") + QString::fromLatin1(hash) +
           QStringLiteral(".sock");
}

} // namespace

QString instance_server_name(const QProcessEnvironment& environment, QString* problem) {
    const QString display = instance_display(environment);
    QStringList folders;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (runtime.startsWith(u'/'))
        folders.append(runtime);
    folders.append(own_temporary_folder(environment));
    QStringList problems;
    for (const QString& folder : folders) {
        if (const auto why = folder_problem(folder)) {
            problems.append(folder + u' ' + *why);
            continue;
        }
        const QString path = socket_path(folder, display);
        if (QFile::encodeName(path).size() > MAX_SOCKET_PATH) {
            problems.append(folder + QStringLiteral(" has too long a path for a socket"));
            continue;
        }
        if (const auto why = path_problem(path)) {
            problems.append(path + u' ' + *why);
            continue;
        }
        return path;
    }
    if (problem)
        *problem = problems.join(QStringLiteral("; "));
    return {};
}

bool peer_is_this_user(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

} // namespace app_main
