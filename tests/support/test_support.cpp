/*
 * Runs outside programs for the tests, makes special files and handles files whose names are raw
 * bytes. An XvfbServer owns one long-lived server process, and its environment() is what
 * set_monitors and xdotool hand to run(), which starts a child, waits for it and gathers its
 * output. Those helpers report success as an empty string and failure as text, while find_program
 * gives empty for a program it did not find. The raw-name functions build their paths with
 * raw_path, so the name's bytes never pass through a QString.
 */
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace test_support {

// Only the exact value 1 counts; unset, empty or "true" all leave missing tools as skips.
bool tools_required() {
    return qEnvironmentVariable("TARNBECK_REQUIRE_TOOLS") == QLatin1String("1");
}

QString find_program(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

void set_env(const char* name, const QString& value) {
    qputenv(name, value.toLocal8Bit());
}

// Nothing is thrown on failure: display_name stays empty, so running() is false, and error_text
// holds the reason. Two screens "1280x800x24" and "800x600x24" become -screen 0 1280x800x24
// -screen 1 800x600x24 +xinerama.
XvfbServer::XvfbServer(const QStringList& screens) {
    const QString xvfb = find_program(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        error_text = QStringLiteral("Xvfb is not installed");
        return;
    }
    // Descriptor 1 is the server's stdout, the pipe read below, and the server picks a free
    // display number itself. Without -noreset it would reset when its last client left, losing
    // what xrandr had set up.
    QStringList args{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-noreset")};
    for (int i = 0; i < screens.size(); ++i)
        args << QStringLiteral("-screen") << QString::number(i) << screens[i];
    if (screens.size() > 1)
        args << QStringLiteral("+xinerama");
    process = std::make_unique<QProcess>();
    // Keeps the server's messages on stderr from mixing with the number on stdout.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(xvfb, args);
    if (!process->waitForStarted(10000)) {
        error_text = QStringLiteral("Xvfb did not start: ") + process->errorString();
        return;
    }
    // With -displayfd the server writes its display number once it accepts clients.
    QByteArray number;
    QDeadlineTimer deadline(15000);
    // The newline proves the number is whole, since one read may bring just the "1" of "12\n".
    // Waiting in slices of 200 ms lets the loop notice a server that has exited before the 15 s
    // are over.
    while (!number.contains('\n') && !deadline.hasExpired() &&
           process->state() == QProcess::Running) {
        process->waitForReadyRead(200);
        number += process->readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        error_text = QStringLiteral("Xvfb gave no display: ") +
                     QString::fromLocal8Bit(process->readAllStandardError());
        return;
    }
    // Set last, because a non-empty name is what makes running() true; "12\n" becomes ":12".
    display_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

XvfbServer::~XvfbServer() {
    // There is no process when Xvfb was not found.
    if (!process)
        return;
    process->terminate();
    // The server gets 5 s to exit by itself, which lets it remove its lock file and socket, before
    // it is killed. The second wait reaps it before the QProcess goes away.
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(2000);
    }
}

// Built from the current environment at each call, so earlier set_env changes are included.
// WAYLAND_DISPLAY goes because a child that prefers Wayland would otherwise open its windows on
// the real desktop.
QProcessEnvironment XvfbServer::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_name);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// Blocks the caller. Check finished before exit_code: it stays false when the program did not
// start, ran out of time or crashed. The time limit counts only from the start, which may itself
// take up to 10 s.
RunResult run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
              const QByteArray& input, int timeout_ms) {
    RunResult result;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        result.err = process.errorString().toLocal8Bit();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // The child sees end of input once the written bytes are through; one that reads stdin to its
    // end would otherwise wait until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(2000);
    } else {
        // A child ended by a signal has finished too, but as a crash, so the exit status decides.
        result.finished = process.exitStatus() == QProcess::NormalExit;
    }
    result.exit_code = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString make_device_node(const QString& path, unsigned major, unsigned minor) {
    // The umask still cuts the 0666: with 022 the node gets 0644. A path that already exists is an
    // error.
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(major, minor)) != 0)
        return QStringLiteral("mknod %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

QString make_fifo(const QString& path) {
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        return QStringLiteral("mkfifo %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

bool is_character_device(const QString& path) {
    // stat follows symbolic links, so a link to a device counts; a missing path gives false.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

QString device_for_test(const QString& folder, const QString& name, unsigned major,
                        unsigned minor) {
    const QString own = folder + u'/' + name;
    // The check for an existing node comes first because mknod fails on a path that is taken. Such
    // a node is reused without comparing its numbers, so one name must stand for one device in a
    // folder.
    if (is_character_device(own) || make_device_node(own, major, minor).isEmpty()) {
        // A folder on a file system mounted nodev holds the node but will not open it.
        const int fd = ::open(QFile::encodeName(own).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return own;
        }
        // A node that cannot be opened is of no use to the test, so it is not left behind.
        QFile::remove(own);
    }
    const QString system = QStringLiteral("/dev/") + name;
    return is_character_device(system) ? system : QString();
}

// Call this before as_other_user, which does not check that setpriv was found.
QString other_user_unavailable() {
    if (::geteuid() != 0)
        return QStringLiteral("only root can act as another user here");
    if (find_program(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed");
    return {};
}

// The first entry is the program to start and the rest are its arguments, so split them for run().
// Clearing the groups drops root's supplementary ones, which could still grant access, and "--"
// keeps setpriv from reading the program's options as its own.
QStringList as_other_user(const QString& program, const QStringList& arguments) {
    // nobody and nogroup, as Debian numbers them.
    return QStringList{find_program(QStringLiteral("setpriv")), QStringLiteral("--reuid=65534"),
                       QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                       QStringLiteral("--")} +
           QStringList{program} + arguments;
}

QString runnable_copy(const QString& program, const QString& folder) {
    const QString copy = folder + u'/' + QFileInfo(program).fileName();
    // QFile::copy refuses to overwrite, so a copy from an earlier call has to go first.
    QFile::remove(copy);
    // The folder becomes 0755 and the copy 0555. Only the folder itself is opened up; its parents
    // must already let other users through.
    if (!QFile::copy(program, copy) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup) ||
        !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther |
                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup))
        return {};
    return copy;
}

// Stops at the first failure, leaving the monitors set before it in place.
QString set_monitors(const XvfbServer& server, const QList<QRect>& monitors) {
    const QString xrandr = find_program(QStringLiteral("xrandr"));
    if (xrandr.isEmpty())
        return QStringLiteral("xrandr is not installed");
    for (int i = 0; i < monitors.size(); ++i) {
        // A 1280 by 800 monitor at 0,0 gives 1280/339x800/212+0+0, as 1280 * 25.4 / 96 is 338.7
        // and 800 * 25.4 / 96 is 211.7.
        const QRect& m = monitors[i];
        // WIDTH/MMxHEIGHT/MM+X+Y at 96 dpi. The first takes over Xvfb's one
        // output, so that output's own whole-screen monitor disappears.
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(m.width())
                                     .arg(qRound(m.width() * 25.4 / 96))
                                     .arg(m.height())
                                     .arg(qRound(m.height() * 25.4 / 96))
                                     .arg(m.x())
                                     .arg(m.y());
        const QString output = i == 0 ? QStringLiteral("screen") : QStringLiteral("none");
        const RunResult result = run(
            xrandr,
            {QStringLiteral("--setmonitor"), QStringLiteral("M%1").arg(i + 1), geometry, output},
            server.environment());
        if (!result.finished || result.exit_code != 0)
            return QStringLiteral("xrandr --setmonitor failed: ") +
                   QString::fromLocal8Bit(result.err);
    }
    return {};
}

// What xdotool prints on stdout is dropped, so this suits actions, not queries.
QString xdotool(const XvfbServer& server, const QStringList& args) {
    const QString program = find_program(QStringLiteral("xdotool"));
    if (program.isEmpty())
        return QStringLiteral("xdotool is not installed");
    const RunResult result = run(program, args, server.environment(), {}, 20000);
    if (!result.finished || result.exit_code != 0)
        return QStringLiteral("xdotool %1 failed: %2")
            .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(result.err));
    return {};
}

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Only the folder is encoded; the name is appended byte for byte.
std::string raw_path(const QString& folder, const QByteArray& name) {
    return (QFile::encodeName(folder) + '/' + name).toStdString();
}

} // namespace

// Replaces an existing file. Empty bytes succeed and leave an empty file, as zero written equals
// zero asked.
bool write_raw_named_file(const QString& folder, const QByteArray& name, const QByteArray& bytes) {
    const std::unique_ptr<std::FILE, FileCloser> file(
        std::fopen(raw_path(folder, name).c_str(), "wb"));
    const auto size = static_cast<std::size_t>(bytes.size());
    return file && std::fwrite(bytes.constData(), 1, size, file.get()) == size;
}

// An empty file gives an empty array, while nullopt means the file could not be opened.
std::optional<QByteArray> read_raw_named_file(const QString& folder, const QByteArray& name) {
    const std::unique_ptr<std::FILE, FileCloser> file(
        std::fopen(raw_path(folder, name).c_str(), "rb"));
    if (!file)
        return std::nullopt;
    QByteArray bytes;
    char chunk[4096];
    std::size_t got = 0;
    // Appends only what was read: 5000 bytes arrive as 4096 and then 904.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.append(chunk, static_cast<qsizetype>(got));
    return bytes;
}

bool remove_raw_named_file(const QString& folder, const QByteArray& name) {
    return std::remove(raw_path(folder, name).c_str()) == 0;
}

// Subfolders are listed too. The iterator gives no set order, hence the sort, and it throws when
// the folder cannot be opened.
QList<QByteArray> raw_file_names(const QString& folder) {
    QList<QByteArray> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(QFile::encodeName(folder).toStdString()))
        names.append(QByteArray::fromStdString(entry.path().filename().string()));
    std::sort(names.begin(), names.end());
    return names;
}

RunResult run_with_raw_argument(const QString& program, const QStringList& args,
                                const QByteArray& raw, const QString& folder,
                                const QProcessEnvironment& env) {
    QString escaped;
    // Every byte is escaped, so a quote or percent sign cannot change the script. "caf\xe9"
    // becomes \143\141\146\351; the cast keeps bytes above 0x7f positive, and three fixed digits
    // keep a following digit separate.
    for (const char byte : raw)
        escaped +=
            QStringLiteral("\\%1").arg(static_cast<unsigned char>(byte), 3, 8, QLatin1Char('0'));
    // Exit code 125 tells that the folder could not be entered. exec replaces the shell, so the
    // exit status and a kill at the time limit belong to the program. Command substitution strips
    // trailing newlines, so raw must not end in one.
    const QString script =
        QStringLiteral(R"sh(cd -- "$1" || exit 125; shift; exec "$@" "$(printf '%1')")sh")
            .arg(escaped);
    // After the script, "sh" fills $0 and folder $1; the shift then leaves the program and its
    // arguments in "$@". A relative program path is resolved after the cd.
    return run(QStringLiteral("/bin/sh"), QStringList{"-c", script, "sh", folder, program} + args,
               env);
}

QImage text_on_transparent(const QString& text, QColor ink, QSize size, int pixel_size,
                           QImage::Format format) {
    QImage image(size, format);
    // A new QImage holds uninitialised pixels, so the fill must come before any drawing; format
    // needs an alpha channel for it to be transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not depend on the screen's resolution, as one in points would.
    font.setPixelSize(pixel_size);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

} // namespace test_support
