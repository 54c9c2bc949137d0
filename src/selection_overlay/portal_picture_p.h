// The file a Screenshot portal hands out: read without waiting on anything,
// and removed only where it came into being during our request.
#pragma once

#include <QImage>
#include <QString>
#include <ctime>

namespace selection_overlay {

// A moment on the clock that the kernel stamps file times from.
struct FileTime {
    std::timespec at{};
};
FileTime file_time_now();

// The local file that a portal's uri names: a file: URI of this machine
// with an absolute path in its plain form (no ".", "..", empty or
// percent-encoded slash segment). Empty for anything else.
QString portal_picture_path(const QString& uri);

// The picture at path, read only from a regular file (never through a link,
// nor from a FIFO, a device or a folder), so nothing can make it wait. Null
// otherwise, or when the file holds no image we read.
QImage read_portal_picture(const QString& path);

// Removes path when it is a regular file of ours, with no other link to it,
// that came into being at or after since: its birth time says so, or where
// the file system keeps none, its last status change. So a file that
// existed before the request is never removed, with one exception: the
// file a portal reuses for every picture (reused_path), overwriting it in
// place, is removed when it was written at or after since and is not dated
// in the future. True when removed.
bool remove_new_picture(const QString& path, FileTime since, const QString& reused_path = {});

} // namespace selection_overlay
