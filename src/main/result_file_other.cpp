// Writing the self-test's result into a device, where the system has no
// FIFOs to wait on.
#include "app/stdio_file.h"
#include "main/main_p.h"

#include <cerrno>
#include <cstdio>

namespace app_main {

std::optional<std::string> write_in_place(const std::string& target, const QByteArray& bytes) {
    errno = 0;
    stdio_file::File file(std::fopen(target.c_str(), "wb"));
    if (!file)
        return stdio_file::reason(errno);
    const auto size = static_cast<std::size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, file.get()) != size || std::fflush(file.get()) != 0)
        return stdio_file::reason(errno);
    if (std::fclose(file.release()) != 0)
        return stdio_file::reason(errno);
    return std::nullopt;
}

} // namespace app_main
