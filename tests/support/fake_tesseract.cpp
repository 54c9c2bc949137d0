/*
 * Gives tests the expected text for a missing Tesseract, reads the log of runs and looks up
 * processes in /proc. For the log, log_lines() picks lines by their first word, field() cuts one
 * value out of a line, and run_arguments() combines the two. A log that can't be opened gives an
 * empty list, not an error, so it looks the same as one without runs.
 */
#include "fake_tesseract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

namespace fake_tesseract {

QString not_found_message() {
    const QString heading = QStringLiteral("Tesseract OCR was not found on this computer.\n\n");
    const QString hint = QStringLiteral(
        "\nIf it's installed somewhere non-standard, set the TESSERACT_CMD environment variable "
        "to the full path of the tesseract executable.");
#ifdef Q_OS_LINUX
    QFile os_release(QStringLiteral("/etc/os-release"));
    // An unreadable file leaves this empty; no family then matches and the general instructions at
    // the end are used.
    const QString ids =
        os_release.open(QIODevice::ReadOnly) ? QString::fromUtf8(os_release.readAll()) : QString();
    // Looks for a whole word in the ID or ID_LIKE line. With ID_LIKE="ubuntu debian", the [a-z ]*
    // part takes "ubuntu " and "debian" still matches. The anchor keeps lines such as VERSION_ID
    // out.
    const auto is = [&](const char* id) {
        return QRegularExpression(
                   QStringLiteral("^ID(_LIKE)?=\"?[a-z ]*\\b%1\\b").arg(QLatin1StringView(id)),
                   QRegularExpression::MultilineOption)
            .match(ids)
            .hasMatch();
    };
    if (is("debian") || is("ubuntu"))
        return heading +
               QStringLiteral(
                   "Install it with: sudo apt install tesseract-ocr tesseract-ocr-eng\n") +
               hint;
    if (is("fedora") || is("rhel") || is("centos"))
        return heading +
               QStringLiteral(
                   "Install it with: sudo dnf install tesseract tesseract-langpack-eng\n") +
               hint;
    if (is("arch"))
        return heading +
               QStringLiteral("Install it with: sudo pacman -S tesseract tesseract-data-eng\n") +
               hint;
    return heading +
           QStringLiteral("Install it with your system's package manager:\n"
                          "Debian, Ubuntu: sudo apt install tesseract-ocr tesseract-ocr-eng\n"
                          "Fedora: sudo dnf install tesseract tesseract-langpack-eng\n"
                          "Arch: sudo pacman -S tesseract tesseract-data-eng\n") +
           hint;
#else
    return heading +
           QStringLiteral("Windows: install it from https://github.com/UB-Mannheim/tesseract/wiki "
                          "and make sure it's on PATH.\nmacOS: run 'brew install tesseract' in "
                          "Terminal.\n") +
           hint;
#endif
}

void unset_variables() {
    for (const QByteArray& name : VARIABLES)
        qunsetenv(name.constData());
}

QList<QByteArray> log_lines(const QString& path, const QByteArray& kind) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    // The added space keeps a longer word that merely begins with the kind from matching. The
    // empty piece after the final newline drops out too.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(kind + ' '))
            lines << line;
    return lines;
}

QByteArray field(const QByteArray& line, const QByteArray& key) {
    // The leading space stops "pid" from matching inside "ppid=". For "start pid=12 args=a b" and
    // "pid", from is 5, start is 10 and end is 12, which gives "12"; for "args", the end of -1
    // keeps "a b" whole.
    const qsizetype from = line.indexOf(' ' + key + '=');
    if (from < 0)
        return {};
    const qsizetype start = from + key.size() + 2;
    const qsizetype end = key == "args" ? -1 : line.indexOf(' ', start);
    return line.mid(start, end < 0 ? -1 : end - start);
}

QStringList run_arguments(const QString& log) {
    QStringList runs;
    for (const QByteArray& line : log_lines(log, "start"))
        runs << QString::fromUtf8(field(line, "args"));
    return runs;
}

bool process_exists(qint64 pid) {
    // Zero is refused as well, which is what QProcess reports when nothing is running.
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

QList<qint64> child_processes() {
    QList<qint64> children;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // /proc also holds directories that aren't processes, such as "sys".
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may end between the listing and this open, so a failure just skips it.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // For "42 (a) b) S 7 1" the split starts after the last parenthesis, so rest[0] is "S" and
        // rest[1] the parent, "7". The size check covers an empty read.
        if (rest.size() > 1 && rest[1] == self.toLatin1())
            children << pid;
    }
    return children;
}

} // namespace fake_tesseract
