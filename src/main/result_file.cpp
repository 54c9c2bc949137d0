// The self-test's result file, replaced whole through a file beside it; or,
// where the path names a device or a FIFO, written into in place.
//
// The standard library does the work rather than QSaveFile: QSaveFile
// resolves a link at its path and replaces the link's target, and it takes
// a QString, which cannot name a file whose name is not valid UTF-8.
#include "app/stdio_file.h"
#include "main/main_p.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace app_main {

namespace {

using stdio_file::File;
using stdio_file::reason;

std::string hex(unsigned value) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", value);
    return digits;
}

// Writes and closes the new file; what went wrong, if anything.
std::optional<std::string> write_and_close(File file, const QByteArray& bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    const bool written =
        std::fwrite(bytes.constData(), 1, size, file.get()) == size && std::fflush(file.get()) == 0;
    const int write_error = errno;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written)
        return reason(write_error);
    if (!closed)
        return reason(errno);
    return std::nullopt;
}

// Whether the path is one to replace by rename: nothing there yet, a
// regular file, or a link (replaced itself, never followed).
bool replaced_by_rename(const std::string& target) {
    std::error_code error;
    const auto type = std::filesystem::symlink_status(target, error).type();
    return error || type == std::filesystem::file_type::not_found ||
           type == std::filesystem::file_type::regular ||
           type == std::filesystem::file_type::symlink;
}

} // namespace

std::optional<std::string> replace_file(const QByteArray& path, const QByteArray& bytes) {
    const std::string target = path.toStdString();
    if (!replaced_by_rename(target))
        return write_in_place(target, bytes);
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temporary = target + ".tmp-" + hex(random());
        // "x": the create fails when anything, a planted link too, has the name.
        errno = 0;
        File file(std::fopen(temporary.c_str(), "wbx"));
        if (!file && errno == EEXIST)
            continue;
        if (!file)
            return reason(errno);
        std::optional<std::string> error = write_and_close(std::move(file), bytes);
        if (!error) {
            std::error_code renamed;
            std::filesystem::rename(temporary, target, renamed);
            if (!renamed)
                return std::nullopt;
            error = renamed.message();
        }
        std::remove(temporary.c_str());
        return error;
    }
    return "no free name for a temporary file beside it";
}

} // namespace app_main
