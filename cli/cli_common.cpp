/*
 * Carries text between the commands and the stdio streams, and prepares arguments and JSON
 * strings. Input passes through read_all, which bounds its size, and then checked_utf8, so a
 * command gets complete, valid UTF-8 or a UsageError ends it. Output passes through write_to,
 * which flushes on each call and turns a lost write into a WriteError. On Windows
 * use_binary_stdout has to run before the first write, or the earlier bytes are translated.
 */
#include "app/stdio_file.h"
#include "cli.h"
#include "text_tools/text_tools.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace cli {

namespace {

using stdio_file::File;
using stdio_file::reason;

// Reads to the end, or throws UsageError naming the input once it has given
// more than MAX_INPUT_BYTES or a read has failed.
std::string read_all(std::FILE* in, const std::string& name) {
    std::string text;
    std::array<char, 1 << 16> chunk;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
        // Saved at once, because later library calls may change errno before the message is built.
        const int error = errno;
        if (got < chunk.size() && std::ferror(in))
            throw UsageError("cannot read " + name + ": " + reason(error));
        text.append(chunk.data(), got);
        // Tested after each chunk, so the text exceeds the limit by at most 64 KiB before it is
        // refused. Exactly 64 MiB passes: 1024 full chunks, then an empty read that ends the loop.
        if (text.size() > MAX_INPUT_BYTES)
            throw UsageError(name + " holds more than " + std::string(MAX_INPUT_TEXT) +
                             ", the most tarnbeck-cli reads");
        if (got < chunk.size())
            return text;
    }
}

std::string checked_utf8(std::string text, const std::string& name) {
    if (const auto offset = text_tools::first_invalid_utf8(text))
        throw UsageError(name + " is not valid UTF-8 (invalid byte at offset " +
                         std::to_string(*offset) + ")");
    return text;
}

// An empty view writes nothing but still flushes. After a short fwrite the flush is skipped, so it
// cannot replace the errno of the failed write.
void write_to(std::FILE* stream, std::string_view bytes, std::string_view name) {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    if (!written || std::fflush(stream) != 0)
        throw WriteError("cannot write to " + std::string(name) + ": " + reason(errno));
}

} // namespace

std::string read_text_input(std::optional<std::string_view> path) {
    if (!path || *path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY); // keep CR LF and Ctrl+Z as they are
#endif
        const std::string name = "standard input";
        return checked_utf8(read_all(stdin, name), name);
    }
    const std::string name(*path);
    std::error_code ignored;
    // On Linux fopen can open a folder for reading and the failure comes at the first read. If
    // this test itself fails it yields false, and fopen below gives the reason.
    if (std::filesystem::is_directory(std::filesystem::path(name), ignored))
        throw UsageError("cannot read " + name + ": it is a folder");
    const File file(std::fopen(name.c_str(), "rb"));
    if (!file)
        throw UsageError("cannot read " + name + ": " + reason(errno));
    return checked_utf8(read_all(file.get(), name), name);
}

void write_stdout(std::string_view bytes) {
    write_to(stdout, bytes, "standard output");
}

void write_stderr(std::string_view bytes) {
    write_to(stderr, bytes, "standard error");
}

void use_binary_stdout() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

std::string json_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// The first "--" is dropped and everything after it is positional, even a second "--". How many
// positionals are acceptable is left to the caller.
ParsedArgs parse_args(std::span<const std::string> args, std::string_view subcommand) {
    ParsedArgs parsed;
    bool options_done = false;
    for (const std::string& arg : args) {
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--json") {
            parsed.json = true;
        } else if (!options_done && arg.size() > 1 && arg.front() == '-') {
            throw UsageError("unknown option for " + std::string(subcommand) + ": " + arg);
        } else {
            parsed.positional.push_back(arg);
        }
    }
    return parsed;
}

} // namespace cli
