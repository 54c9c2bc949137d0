// A C stdio file that closes itself, and the words for an errno value.
// The self-test and the command-line companion both work with bytes that a
// Qt file or string could not carry unchanged.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

namespace stdio_file {

struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, Closer>;

inline std::string reason(int error) {
    return std::generic_category().message(error);
}

} // namespace stdio_file
