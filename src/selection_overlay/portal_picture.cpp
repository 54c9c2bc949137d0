#include "app/image_read.h"
#include "selection_overlay/portal_picture_p.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selection_overlay {

namespace {

// A PNG of the largest image we decode is far smaller than this.
constexpr off_t MAX_PICTURE_BYTES = off_t(app_image::MAX_IMAGE_MIB) * 1024 * 1024;

bool at_or_after(const statx_timestamp& time, const std::timespec& since) {
    return time.tv_sec > since.tv_sec ||
           (time.tv_sec == since.tv_sec && std::int64_t(time.tv_nsec) >= since.tv_nsec);
}

// Opens path for reading only if it is a regular file, and never blocks:
// a FIFO would wait for a writer, a device may never end.
int open_regular(const QByteArray& path) {
    struct stat before {};
    if (::lstat(path.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino || opened.st_size > MAX_PICTURE_BYTES) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A moment just after now on the file clock, for telling a time stamped in
// the future from one stamped meanwhile.
FileTime file_time_later() {
    FileTime later = file_time_now();
    later.at.tv_sec += 1;
    return later;
}

} // namespace

FileTime file_time_now() {
    // The coarse clock is the one file times come from: a file made after
    // this moment never carries an earlier time.
    FileTime now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now.at);
    return now;
}

QString portal_picture_path(const QString& uri) {
    const QUrl url(uri);
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return {};
    const QString path = url.toLocalFile();
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')) || QDir::cleanPath(path) != path)
        return {};
    return path;
}

QImage read_portal_picture(const QString& path) {
    const int fd = open_regular(QFile::encodeName(path));
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return app_image::read_image(file);
}

bool remove_new_picture(const QString& path, FileTime since, const QString& reused_path) {
    const QByteArray name = QFile::encodeName(path);
    struct statx status {};
    if (::statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_UID | STATX_NLINK | STATX_MTIME | STATX_CTIME | STATX_BTIME,
                &status) != 0)
        return false;
    if (!S_ISREG(status.stx_mode) || status.stx_uid != ::getuid() || status.stx_nlink != 1)
        return false;
    const statx_timestamp& born =
        (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_ctime;
    const bool new_file = at_or_after(born, since.at);
    // Rewritten in place during the request: what it held before is gone
    // already, and what it holds now is our desktop.
    const bool rewritten = !reused_path.isEmpty() && path == reused_path &&
                           at_or_after(status.stx_mtime, since.at) &&
                           !at_or_after(status.stx_mtime, file_time_later().at);
    if (!new_file && !rewritten)
        return false;
    return ::unlink(name.constData()) == 0;
}

} // namespace selection_overlay
