// Writing the self-test's result into a device or a FIFO, on Unix.
#include "app/stdio_file.h"
#include "main/main_p.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app_main {

namespace {

using stdio_file::reason;

// A reader that goes away would end the process with SIGPIPE; held back
// while writing, and dropped, the write fails with EPIPE instead.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    }
    ~PipeSignalHeld() {
        const timespec now{};
        while (sigtimedwait(&pipe_only, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_only{};
    sigset_t before{};
};

// Writes all of bytes to fd without waiting, then closes it; what went
// wrong, if anything.
std::optional<std::string> write_all_and_close(int fd, const QByteArray& bytes) {
    const PipeSignalHeld held;
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += wrote;
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == EAGAIN)
        return std::string("nothing takes what is written into it");
    if (error != 0)
        return reason(error);
    return std::nullopt;
}

} // namespace

std::optional<std::string> write_in_place(const std::string& target, const QByteArray& bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENXIO ? std::string("nothing reads from it") : reason(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0 ||
        !(S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode))) {
        ::close(fd);
        return std::string("it is neither a file nor a device");
    }
    return write_all_and_close(fd, bytes);
}

} // namespace app_main
