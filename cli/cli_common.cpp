#include "cli.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace cli {

namespace {

// Reads to the end. A read error marks `in` bad (streaming into an
// ostringstream would hide it in the ostringstream's state instead).
std::string read_stream(std::istream& in) {
    std::string text;
    std::array<char, 1 << 16> chunk;
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    return text;
}

// Length of the valid UTF-8 sequence starting at bytes[i], or 0.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            lo = 0xA0; // overlong
        if (lead == 0xED)
            hi = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            lo = 0x90; // overlong
        if (lead == 0xF4)
            hi = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::nullopt;
}

std::string read_text_input(std::optional<std::string_view> path) {
    std::string text;
    std::string name = "standard input";
    if (!path || *path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY); // keep CR LF and Ctrl+Z as they are
#endif
        text = read_stream(std::cin);
        if (std::cin.bad())
            throw UsageError("cannot read standard input");
    } else {
        name = std::string(*path);
        std::error_code error;
        if (std::filesystem::is_directory(name, error))
            throw UsageError("cannot read " + name + ": it is a folder");
        std::ifstream file(name, std::ios::binary);
        if (!file)
            throw UsageError("cannot read " + name + ": no such file or not readable");
        text = read_stream(file);
        if (file.bad())
            throw UsageError("cannot read " + name);
    }
    if (const auto offset = first_invalid_utf8(text))
        throw UsageError(name + " is not valid UTF-8 (invalid byte at offset " +
                         std::to_string(*offset) + ")");
    return text;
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
