// Test access to start-up and the self-test's pieces.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QLatin1StringView>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>

class QWidget;

namespace app_main {

inline constexpr QLatin1StringView SELFTEST_SWITCH{"--selftest"};
inline constexpr QLatin1StringView DEFAULT_RESULT_FILE{"selftest_result.txt"};

// The result path when the raw arguments (program first, bytes as the
// process got them) ask for the self-test: the argument after the first
// "--selftest", whatever it is, or the default file when the switch comes
// last. Empty means no file.
std::optional<QByteArray> selftest_output_path(const QByteArrayList& arguments);

// How long an X server that took the connection gets to answer it before
// start-up gives up on it.
inline constexpr std::chrono::milliseconds X11_ANSWER_TIME{10000};

// What came of trying a display server.
enum class Reach {
    answers, // it took the connection and answered
    absent,  // none named, nothing there, or it turned the connection away
    silent,  // it took the connection but gave no answer in time
};

// The display server a Qt platform needs: X (xcb), Wayland, or either one
// (Qt's own choice).
enum class DisplayServer { x11, wayland, either };

// Tries the display server that the environment names, before the
// application object exists (Qt ends the process when the display it picked
// does not answer, and waits for good on one that never does). X: the
// display of DISPLAY, connected to on a thread of its own and given
// `x11_time` to answer; a thread still waiting then is left behind, to end
// with the process. Wayland: whether the socket of WAYLAND_DISPLAY takes
// connections (a compositor too busy to take one yet counts; a socket
// handed over in WAYLAND_SOCKET is taken on trust). Either: Wayland first,
// X only without it. Always answers where the window system is no separate
// server (Windows, macOS). One implementation per platform,
// main_display_probe_*.cpp.
Reach display_reach(const QProcessEnvironment& environment, DisplayServer server,
                    std::chrono::milliseconds x11_time = X11_ANSWER_TIME);

// Whether the self-test must fall back to the offscreen platform: no
// platform chosen and no display that answers.
bool needs_offscreen_platform(const QProcessEnvironment& environment,
                              std::chrono::milliseconds x11_time = X11_ANSWER_TIME);

// Why the window would have nowhere to show, if it would not: every
// platform Qt would try (from "-platform NAME" in the raw arguments, else
// QT_QPA_PLATFORM, else its default) needs a display server, and none of
// theirs answers (xcb needs X, wayland Wayland, the default either). The
// reason is one line for standard error: no display at all, or an X display
// that took the connection and stayed silent.
std::optional<QString> nowhere_to_show(const QByteArrayList& arguments,
                                       const QProcessEnvironment& environment,
                                       std::chrono::milliseconds x11_time = X11_ANSWER_TIME);

// Puts `bytes` at `path` (bytes as given, not decoded). A regular file, a
// link or nothing at the path: written to a new file beside it, then renamed
// over it, so a link planted at the path is replaced, never followed, and a
// failed write leaves the old file as it was. A device or a FIFO at the
// path: written into in place, every error checked (a full device fails;
// a FIFO nobody reads fails at once). Nothing on success, else what went
// wrong.
std::optional<std::string> replace_file(const QByteArray& path, const QByteArray& bytes);

// The in-place half of replace_file: a device or a FIFO at the path gets the
// bytes written into it; a FIFO must have a reader already, since nothing
// waits for one. One implementation per platform, result_file_*.cpp.
std::optional<std::string> write_in_place(const std::string& target, const QByteArray& bytes);

// Ends the program, through the window's close handler, when the window
// system destroys the window from outside (on X11: xdotool windowclose, a
// window manager's crash). One implementation per platform, window_gone_*.cpp.
void quit_when_destroyed_from_outside(QWidget& window);

// The text in its quoted form: delimited, escaped, never a raw line break.
QString quoted(QStringView text);

// An error as its kind's name and its quoted message in parentheses.
QString error_representation(QStringView kind, QStringView message);

// The text in UTF-8 with every line feed written as the given separator.
QByteArray with_line_ends(QStringView text, QStringView separator);

// The line separator of the platform's text files.
QStringView platform_line_separator();

} // namespace app_main
