// The command-line companion's shared pieces.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILURE_RESULT = 1; // the tool ran but could not do its job
inline constexpr int EXIT_BAD_INPUT = 2;      // bad usage, unreadable or invalid input

// Bad usage or input: main prints "tarnbeck-cli: <message>" and exits 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The raw process arguments, for subcommands that need a Qt application.
struct Invocation {
    int& argc;
    char** argv;
    std::span<const std::string> args; // after the subcommand
};

// Reads a file, or standard input for "-" or no path, and checks that it is
// valid UTF-8. Throws UsageError naming the file or the bad byte's offset.
std::string read_text_input(std::optional<std::string_view> path);

// The byte offset of the first invalid UTF-8 sequence, if any.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

// A JSON string literal, quotes included, for valid UTF-8 text.
std::string json_quote(std::string_view text);

// Splits args into "--json" and at most max_positional positionals;
// throws UsageError for anything else starting with "-" (but "-" itself).
struct ParsedArgs {
    bool json = false;
    std::vector<std::string> positional;
};
ParsedArgs parse_args(std::span<const std::string> args, std::string_view subcommand);

int run_dashes(const Invocation& inv);
int run_check(const Invocation& inv);
int run_ocr(const Invocation& inv);
int run_spell(const Invocation& inv);

} // namespace cli
