/*
 * Turns the raw argument bytes into a CommandLine and builds the texts for help, version and usage
 * errors. The parser walks the arguments once, matching the program's own switches first, then
 * Qt's options, which it steps over, and records the first argument it cannot place. Nothing is
 * printed or carried out here: the caller gets flags and strings. The hotkey stays unparsed text,
 * and requested_hotkey later settles whether the option or the environment supplies it.
 */
#include "main/command_line.h"

#include "app/config.h"
#include "hotkey_listener/key_combination.h"
#include "main/instance.h"
#include "main/main_p.h"
#include "main/shortcut.h"

#include <array>
#include <string_view>

namespace app_main {

namespace {

constexpr std::string_view HOTKEY_SWITCH = "--hotkey";

// The options every Qt application takes, with one or two dashes; the
// first group is followed by a value ("-style fusion" or "-style=fusion").
constexpr std::array<std::string_view, 14> QT_OPTIONS_WITH_VALUE{
    "platform",      "platformpluginpath",
    "platformtheme", "plugin",
    "qmljsdebugger", "qwindowgeometry",
    "qwindowicon",   "qwindowtitle",
    "session",       "display",
    "geometry",      "style",
    "stylesheet",    "name"};
constexpr std::array<std::string_view, 6> QT_FLAGS{"reverse", "widgetcount", "nograb",
                                                   "dograb",  "sync",        "testability"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    for (const std::string_view each : names)
        if (each == name)
            return true;
    return false;
}

// Borrows the array's bytes without copying, so the view must not outlive the array; the parser's
// views point into its arguments list.
std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

QString text(const QByteArray& bytes) {
    return QString::fromLocal8Bit(bytes);
}

// with_value means the value is the next argument, which the parser must skip; with_value_given
// means it came after '=' in the same one.
enum class QtOption { none, flag, with_value, with_value_given };

// Whether the argument is one of Qt's options, and how its value comes.
QtOption qt_option(std::string_view argument) {
    // A lone "-" is no option name; the parser then reports it as unknown.
    if (argument.size() < 2 || argument[0] != '-')
        return QtOption::none;
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    const std::size_t equals = argument.find('=');
    // Without '=' the position is npos and substr takes the whole rest: "-style=fusion" and
    // "--style" both give "style".
    const std::string_view name = argument.substr(0, equals);
    if (among(QT_OPTIONS_WITH_VALUE, name))
        return equals == std::string_view::npos ? QtOption::with_value : QtOption::with_value_given;
    // A flag takes no value, so "-reverse=1" is not accepted as one and ends up as an unknown
    // option.
    if (equals == std::string_view::npos && among(QT_FLAGS, name))
        return QtOption::flag;
    return QtOption::none;
}

} // namespace

CommandLine parse_command_line(const QByteArrayList& arguments) {
    CommandLine line;
    line.selftest_path = selftest_output_path(arguments);
    // Keeps only the first problem. Parsing goes on after it, so a later --help is still recorded.
    const auto fail = [&line](const QString& problem) {
        if (line.error.isEmpty())
            line.error = problem;
    };
    // Starts at 1 to pass over the program name. Branches that take a value advance i themselves,
    // which may carry it past the end and simply ends the loop.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        const std::string_view arg = view(argument);
        if (arg == std::string_view(SELFTEST_SWITCH.data(), SELFTEST_SWITCH.size())) {
            // Its path is whatever follows it; the first one's counts.
            ++i;
        } else if (arg == std::string_view(CAPTURE_SWITCH.data(), CAPTURE_SWITCH.size())) {
            line.capture = true;
        } else if (arg == "--copy") {
            line.copy = true;
        } else if (arg ==
                   std::string_view(BIND_SHORTCUT_SWITCH.data(), BIND_SHORTCUT_SWITCH.size())) {
            line.bind_shortcut = true;
        } else if (arg == std::string_view(ALLOW_SCREENSHOTS_SWITCH.data(),
                                           ALLOW_SCREENSHOTS_SWITCH.size())) {
            line.allow_screenshots = true;
        } else if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == HOTKEY_SWITCH) {
            // The next argument is taken whatever it looks like: in "--hotkey --copy" the keys are
            // "--copy" and copy stays false. A repeated --hotkey replaces the earlier one.
            if (i + 1 < arguments.size())
                line.hotkey = text(arguments[++i]);
            else
                fail(QStringLiteral("--hotkey needs a key combination, such as Ctrl+Alt+T"));
        } else if (arg.starts_with(HOTKEY_SWITCH) && arg[HOTKEY_SWITCH.size()] == '=') {
            line.hotkey = text(argument.mid(qsizetype(HOTKEY_SWITCH.size()) + 1));
        } else if (const QtOption qt = qt_option(arg); qt != QtOption::none) {
            // Without this skip, the "fusion" of "-style fusion" would be reported as an
            // unexpected argument.
            if (qt == QtOption::with_value)
                ++i;
        } else if (arg.starts_with('-')) {
            fail(QStringLiteral("unknown option: ") + text(argument));
        } else {
            fail(QStringLiteral("unexpected argument: ") + text(argument));
        }
    }
    return line;
}

std::optional<RequestedHotkey> requested_hotkey(const CommandLine& line,
                                                const QProcessEnvironment& environment) {
    // Tests presence, not content: "--hotkey=" gives an empty text that still wins over the
    // environment.
    if (line.hotkey)
        return RequestedHotkey{*line.hotkey, false};
    if (const QString chosen = environment.value(QString(HOTKEY_VARIABLE)); !chosen.isEmpty())
        return RequestedHotkey{chosen, true};
    return std::nullopt;
}

QString usage_hint() {
    return QStringLiteral("Usage: tarnbeck [--capture] [--copy] [--hotkey KEYS] | "
                          "--selftest [PATH] | --bind-shortcut | --allow-screenshots | --help | "
                          "--version");
}

QString usage_text() {
    // %1: the usage line, %2: the default hotkey.
    constexpr auto text = R"(%1

Turns text on the screen into editable text: press %2 (or click
Select Screen Area), drag a rectangle over text on any monitor, and
Tesseract OCR reads it into a spell-checked text box.

Options:
  --capture          Begin a selection at once (in the Tarnbeck already
                     running, if there is one).
  --copy             Also put each new capture's text on the clipboard.
  --hotkey KEYS      Use KEYS, such as Ctrl+Alt+T, as the hotkey for this
                     run instead of %2.
  --selftest [PATH]  Check recognition and the spell checker without a
                     window, write the result to PATH (default
                     selftest_result.txt) and exit: 0 passed, 1 failed.
  --bind-shortcut    Make the hotkey (%2, or KEYS of --hotkey) a
                     shortcut of the desktop's own that runs 'tarnbeck
                     --capture' (GNOME, KDE Plasma; on sway print the line
                     to add), say how to undo it, and exit.
  --allow-screenshots
                     Clear a refusal of screenshots the desktop keeps for
                     Tarnbeck (GNOME), so that it asks again, and exit.
  --help             Show this help and exit.
  --version          Show the version and exit.

Environment:
  TESSERACT_CMD               the tesseract program to use
  TARNBECK_TESSERACT_TIMEOUT  seconds one Tesseract run may take (1 to 86400)
  TARNBECK_HOTKEY             the hotkey, as for --hotkey (the option wins))";
    // The two-argument arg() fills both markers in one pass, at every place they occur, so a
    // percent sign in an inserted text is not taken for a marker.
    return QString::fromUtf8(text).arg(
        usage_hint(),
        QString::fromStdString(hotkey_listener::display_text(hotkey_listener::DEFAULT_HOTKEY)));
}

QString version_text() {
    return QStringLiteral("Tarnbeck ") + QLatin1StringView(tarnbeck_config::DISPLAY_VERSION) +
           QStringLiteral(" (") + QLatin1StringView(tarnbeck_config::VERSION) + u')';
}

} // namespace app_main
