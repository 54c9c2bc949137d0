// Linux: the install line of this system's package manager, told by the
// family that /etc/os-release names.
#include "ocr_engine/install_hint_p.h"

#include <array>
#include <fstream>
#include <sstream>

namespace ocr_engine {

namespace {

// One row of the table that family_of searches; name is shown to the user only when no family
// matches.
struct Family {
    std::string_view members; // IDs as os-release writes them, space-separated
    std::string_view name;
    std::string_view install;
};

constexpr std::array<Family, 3> FAMILIES{{
    {"debian ubuntu", "Debian, Ubuntu", "sudo apt install tesseract-ocr tesseract-ocr-eng"},
    {"fedora rhel centos", "Fedora", "sudo dnf install tesseract tesseract-langpack-eng"},
    {"arch", "Arch", "sudo pacman -S tesseract tesseract-data-eng"},
}};

// The value of KEY=VALUE in os-release text, without its quotes.
std::string field(std::string_view text, std::string_view key) {
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        // The length test comes first so that line[key.size()] exists, and the '=' test keeps the
        // key ID from matching a line such as ID_LIKE=debian, whose third character is '_'.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
            line[key.size()] != '=')
            continue;
        std::string value = line.substr(key.size() + 1);
        // Quotes go only as a matching pair; the size test keeps a single quote character from
        // counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

bool has_word(std::string_view words, std::string_view word) {
    std::istringstream stream{std::string(words)};
    for (std::string each; stream >> each;)
        if (each == word)
            return true;
    return false;
}

// The family of the system itself first, then those it is like.
const Family* family_of(std::string_view os_release) {
    // ID=foo with ID_LIKE="rhel fedora" gives the words foo, rhel and fedora: foo is in no row,
    // rhel picks the second one. A missing field adds no word, and without a match the result is
    // null.
    const std::string ids = field(os_release, "ID") + ' ' + field(os_release, "ID_LIKE");
    std::istringstream stream(ids);
    for (std::string id; stream >> id;)
        for (const Family& family : FAMILIES)
            if (has_word(family.members, id))
                return &family;
    return nullptr;
}

std::string read_file(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    // A file that could not be opened leaves its stream failed and reads as empty text, which
    // not_found_message takes as the sign to try the second path.
    return file ? text.str() : std::string();
}

} // namespace

std::string linux_not_found_message(std::string_view os_release) {
    std::string message = std::string(NOT_FOUND_HEADING) + "\n\n";
    if (const Family* family = family_of(os_release)) {
        message += "Install it with: " + std::string(family->install) + "\n";
    } else {
        // Also reached with empty os-release text, when neither file could be read.
        message += "Install it with your system's package manager:\n";
        for (const Family& each : FAMILIES)
            message += std::string(each.name) + ": " + std::string(each.install) + "\n";
    }
    return message + "\n" + std::string(TESSERACT_CMD_HINT);
}

std::string not_found_message() {
    std::string os_release = read_file("/etc/os-release");
    if (os_release.empty())
        os_release = read_file("/usr/lib/os-release");
    return linux_not_found_message(os_release);
}

} // namespace ocr_engine
