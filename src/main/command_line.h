// The command line of tarnbeck: what it asks for, read before anything needs
// a display, and the help that describes it.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QLatin1StringView>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace app_main {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool capture = false;
    bool copy = false;
    bool bind_shortcut = false;              // make the hotkey a shortcut of the desktop's own
    bool allow_screenshots = false;          // clear a stored refusal of screenshots
    std::optional<QByteArray> selftest_path; // the result file, as bytes
    std::optional<QString> hotkey;           // as written, not yet read as keys
    QString error;                           // the first thing not understood; empty when all was
};

// Reads the raw arguments (program first, bytes as the process got them).
// Qt's own options (-platform, -style and their like) are left for Qt.
CommandLine parse_command_line(const QByteArrayList& arguments);

inline constexpr QLatin1StringView HOTKEY_VARIABLE{"TARNBECK_HOTKEY"};

// The hotkey the user asked for, as written: --hotkey's, else that of a
// TARNBECK_HOTKEY that is set and not empty.
struct RequestedHotkey {
    QString text;
    bool from_environment = false;
};
std::optional<RequestedHotkey> requested_hotkey(const CommandLine& line,
                                                const QProcessEnvironment& environment);

// --help's text.
QString usage_text();

// The hint that follows a usage error.
QString usage_hint();

// --version's line.
QString version_text();

} // namespace app_main
