// Helpers shared by the test suites.
#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>
#include <optional>

namespace test_support {

// True when the suite must fail, not skip, for a missing outside tool
// (TARNBECK_REQUIRE_TOOLS=1, as the project's test command sets it).
bool tools_required();

// The full path of a program on PATH, or empty.
QString find_program(const QString& name);

// qputenv with a QString value, in the local 8-bit encoding.
void set_env(const char* name, const QString& value);

// A private X server (Xvfb) on a free display, stopped when destroyed.
class XvfbServer {
public:
    // screens: one "WxHxD" entry per screen; more than one turns on Xinerama.
    explicit XvfbServer(const QStringList& screens = {QStringLiteral("1280x800x24")});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !display_name.isEmpty(); }
    QString display() const { return display_name; } // ":N"
    QString error() const { return error_text; }

    // The environment for a child on this server: DISPLAY set, offscreen unset.
    QProcessEnvironment environment() const;

private:
    std::unique_ptr<QProcess> process;
    QString display_name;
    QString error_text;
};

// Runs the test object of type Suite with Qt on a private X server of its
// own (xcb platform); `server` points at that server meanwhile. The server
// comes first: the application must connect to it.
template <typename Suite> int exec_on_private_x(int argc, char** argv, XvfbServer*& server) {
    XvfbServer xvfb;
    server = &xvfb;
    if (xvfb.running()) {
        qputenv("DISPLAY", xvfb.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    }
    QGuiApplication app(argc, argv);
    Suite test;
    return QTest::qExec(&test, argc, argv);
}

// Splits the server's first screen into RandR monitors side by side, as Qt's
// xcb platform then reports them as separate screens. Xvfb's own -screen list
// with Xinerama puts every head at 0,0, so this is the way to several monitors.
// Needs xrandr; the monitors last as long as the server (it runs -noreset).
// Empty on success, else what went wrong.
QString set_monitors(const XvfbServer& server, const QList<QRect>& monitors);

// Runs xdotool on the server with these arguments; empty on success, else
// what went wrong.
QString xdotool(const XvfbServer& server, const QStringList& args);

// Runs a program to completion (at most timeout_ms); its stdout, or nullopt
// with a message in *error when it failed.
struct RunResult {
    int exit_code = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};
RunResult run(const QString& program, const QStringList& args,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
              const QByteArray& input = {}, int timeout_ms = 60000);

// A file name that is not valid UTF-8 (Latin-1 "é"), so no QString reaches it.
inline const QByteArray NON_UTF8_NAME = QByteArrayLiteral("caf\xe9.txt");

// Files by a name given as raw bytes, inside `folder`.
bool write_raw_named_file(const QString& folder, const QByteArray& name, const QByteArray& bytes);
std::optional<QByteArray> read_raw_named_file(const QString& folder, const QByteArray& name);
bool remove_raw_named_file(const QString& folder, const QByteArray& name);
// The names in `folder` as raw bytes, sorted.
QList<QByteArray> raw_file_names(const QString& folder);

// Runs program with args and then `raw` as one more argument, in `folder`.
// QProcess can only pass arguments that are valid in the local encoding, so
// this goes through /bin/sh, which gets the bytes as octal escapes.
RunResult
run_with_raw_argument(const QString& program, const QStringList& args, const QByteArray& raw,
                      const QString& folder,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Private special files for the cases that need one, never the system's own
// nodes. Each gives empty on success, else why not (a device node needs root).
QString make_device_node(const QString& path, unsigned major, unsigned minor);
QString make_fifo(const QString& path);
// Whether path is a character device (not a plain file left in its place).
bool is_character_device(const QString& path);
// A device for a case that needs one (1, 7 is full; 1, 5 is zero): a private
// node in folder where one can be made (as root), else the system's own
// (/dev/NAME) where that is a character device. Empty when neither: skip.
QString device_for_test(const QString& folder, const QString& name, unsigned major, unsigned minor);

// Another user, for the cases where a stranger is at work: only root can
// become one, the user nobody, through setpriv. Empty when that works, else
// why not.
QString other_user_unavailable();
// The command line that runs program (with arguments) as that user.
QStringList as_other_user(const QString& program, const QStringList& arguments = {});
// A copy of program in folder that every user may run, since a build tree
// may sit where others cannot enter. Empty when the copy failed.
QString runnable_copy(const QString& program, const QString& folder);

// One line of DejaVu Sans centred on a fully transparent image, as a design
// tool exports it.
QImage text_on_transparent(const QString& text, QColor ink, QSize size, int pixel_size,
                           QImage::Format format = QImage::Format_ARGB32);

} // namespace test_support

// Skips, or fails under TARNBECK_REQUIRE_TOOLS=1, when a tool is missing.
// A macro because QSKIP and QFAIL must return from the test function.
#define TARNBECK_REQUIRE(condition, what)                                                          \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            if (test_support::tools_required())                                                    \
                QFAIL(qPrintable(QStringLiteral("required tool missing: ") + (what)));             \
            QSKIP(qPrintable(QStringLiteral("tool missing: ") + (what)));                          \
        }                                                                                          \
    } while (false)
