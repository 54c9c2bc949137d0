#include "fake_tesseract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace fake_tesseract {

void unset_variables() {
    for (const QByteArray& name : VARIABLES)
        qunsetenv(name.constData());
}

QList<QByteArray> log_lines(const QString& path, const QByteArray& kind) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(kind + ' '))
            lines << line;
    return lines;
}

QByteArray field(const QByteArray& line, const QByteArray& key) {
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
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

QList<qint64> child_processes() {
    QList<qint64> children;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self.toLatin1())
            children << pid;
    }
    return children;
}

} // namespace fake_tesseract
