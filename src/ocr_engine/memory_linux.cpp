#include "ocr_engine/memory_p.h"

#include <QByteArray>
#include <QFile>

namespace ocr_engine {

// MemAvailable counts free memory and the caches the kernel would drop.
std::optional<std::int64_t> available_memory_bytes() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        if (ok)
            return std::int64_t{kib} * 1024;
    }
    return std::nullopt;
}

} // namespace ocr_engine
