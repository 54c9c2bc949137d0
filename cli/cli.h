// The command-line companion's shared pieces.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

// Standard output or standard error lost what was written to it: main
// prints "tarnbeck-cli: <message>" where it still can and exits 1. Not a
// runtime_error, so that a command's own handler of failed jobs never takes
// it for one and goes on writing.
class WriteError : public std::exception {
public:
    explicit WriteError(std::string message)
        : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

// The most text that dashes and check read, from a file or standard input.
// A full text box is 10,000 characters (at most 40 kB of UTF-8) and a long
// novel a few megabytes; 64 MiB leaves room for any real text while the
// analysis of it (four bytes a code point, plus copies) stays well under a
// gigabyte. Beyond it, or on an endless stream, the input is refused.
inline constexpr std::size_t MAX_INPUT_BYTES = std::size_t{64} << 20;
inline constexpr std::string_view MAX_INPUT_TEXT = "64 MiB";

// The raw process arguments, for subcommands that need a Qt application.
struct Invocation {
    int& argc;
    char** argv;
    std::span<const std::string> args; // after the subcommand
};

// Reads a file, or standard input for "-" or no path, and checks that it is
// valid UTF-8. The path is used as the bytes given on the command line.
// Throws UsageError naming the file and what went wrong: not readable, a read
// error, more than MAX_INPUT_BYTES, or the bad byte's offset.
std::string read_text_input(std::optional<std::string_view> path);

// Write the bytes as they are and flush them; throw WriteError on failure.
void write_stdout(std::string_view bytes);
void write_stderr(std::string_view bytes);

// Standard output takes the bytes without line-end translation (Windows).
void use_binary_stdout();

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
