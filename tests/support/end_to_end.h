// The real application on a private X server, driven the way a user drives it:
// xdotool for the mouse and keys, the X clipboard, screenshots and the window
// system's close request. Shared by the end-to-end suites.
#pragma once

#include "test_support.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace end_to_end {

using WindowId = std::uint32_t;

// Titles of the application's windows, as xdotool name patterns.
inline const QString OVERLAY_TITLE = QStringLiteral("^Select a screen area$");
inline const QString MAIN_TITLE = QStringLiteral("^ $");

// The test executable doubles as a window of known text: `<exe> --text-window
// x y w h pixel-size text`. It reports "shown" once on screen and one line
// "key <text>" per key press it receives.
bool is_text_window_child(int argc, char** argv);
int run_text_window(int argc, char** argv);

// The main window's controls, in root-window device pixels, found in a
// screenshot: the white buttons and the white text box on the grey window.
struct Layout {
    QRect window;
    QList<QRect> buttons; // capture, copy, clear, remove em dashes, check for AI signs
    QRect text_box;
    QRect status; // the status line's strip, left of the footer
    QRect capture() const { return buttons.value(0); }
    QRect copy() const { return buttons.value(1); }
    QRect remove_em_dashes() const { return buttons.value(3); }
    QRect check_ai_signs() const { return buttons.value(4); }
};

// Empty when the screenshot does not show the expected controls.
std::optional<Layout> find_layout(const QImage& shot, const QRect& window);

// Pixels near the spell checker's underline colour, RGB(220, 30, 30).
QList<QPoint> underline_pixels(const QImage& shot, const QRect& area);

// Whether the words follow each other in the text, ignoring case, spacing
// and line breaks.
bool has_words(const QString& text, const QString& words);

class XConnection;

// The main window's controls once the application is up, or what went wrong.
struct Started {
    std::optional<Layout> layout;
    QString error;
};

// One private X server with the application and a text window on it, or
// another helper of the test's own. Members are released in reverse order:
// the children end before their server.
class Scene {
public:
    // What the scene's tests run: the application (which needs the clipboard
    // tool and Tesseract), or only helpers of their own.
    enum class Needs { application, server };

    explicit Scene(const QString& screen = QStringLiteral("1280x800x24"),
                   const QList<QRect>& monitors = {}, Needs needs = Needs::application);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    QString error() const { return problem; }

    // Starts openbox on the server and waits until it manages windows, so
    // windows are framed, placed, minimised and activated as on a desktop.
    // Call it before the clients start. Empty on success.
    QString start_window_manager();

    // A variable for the application's environment, such as TESSERACT_CMD for
    // a fake; set before starting it.
    void set_app_variable(const QString& name, const QString& value);
    // The application's command-line arguments; none unless set.
    void set_app_arguments(const QStringList& arguments);
    // Another path to start it by, such as a link with another name.
    void set_app_program(const QString& program);
    // Starts the application with the real Tesseract unless a variable names
    // another; scale sets QT_SCALE_FACTOR.
    // Waits for its main window. Empty on success.
    QString start_app(const QString& scale = {});
    WindowId app_window() const { return main_window; }
    // Shows the text window, starts the application and waits for its controls.
    Started start_over_text(const QRect& text_window, const QString& words,
                            const QString& scale = {});
    // Asks the main window to close, as the user does, and waits for the
    // application to end with status 0. Empty when it did.
    QString close_app();
    QProcess& app() { return *application; }

    // Shows a window of text at this root-window rectangle; empty on success.
    QString show_text(const QRect& geometry, const QString& text, int pixel_size = 32);
    WindowId text_window() const { return text_id; }

    // Runs the test executable itself as the helper, with these arguments;
    // scale sets QT_SCALE_FACTOR. The text window is such a helper.
    void start_helper(const QStringList& args, const QString& scale = {});
    // Everything the helper has printed so far.
    QByteArray helper_output();
    // Writes to the helper's standard input; false when it is not running.
    bool write_to_helper(const QByteArray& bytes);
    // Polls until the helper has printed this, at most timeout_ms.
    bool wait_for_helper_output(const QByteArray& part, int timeout_ms = 20000);
    // Waits for the helper to end; its exit code, or nullopt.
    std::optional<int> wait_for_helper_exit(int timeout_ms = 30000);

    QString user(const QStringList& xdotool_args);
    QString focus(WindowId window);
    // Presses a key combination in xdotool's notation, e.g. "ctrl+shift+s".
    QString press(const QString& keys);
    QString click(QPoint at);
    QString click(const QRect& button) { return click(button.center()); }
    // Presses at one corner, moves in steps for over 300 ms, releases at the other.
    QString drag(QPoint from, QPoint to);
    // Drags from 6 pixels inside the area's top left corner to 6 inside its
    // bottom right, so the selection holds the area's text but not its edges.
    QString drag_across(const QRect& area);

    // Visible windows of the application whose title matches the pattern
    // (an extended regular expression).
    QList<WindowId> app_windows(const QString& title_pattern);
    // Polls until the count of such windows is `count`, at most timeout_ms.
    bool wait_for_app_windows(const QString& title_pattern, int count, int timeout_ms = 30000);

    // The root window, or a part of it, in device pixels.
    QImage screenshot(const QRect& area = {});
    QRect geometry(WindowId window);
    // The window with its window manager's frame: the root's child holding it.
    QRect frame_geometry(WindowId window);
    // Whether the window is mapped, and its ICCCM state (1 normal, 3 iconic;
    // nullopt when it has none).
    bool mapped(WindowId window);
    std::optional<std::uint32_t> wm_state(WindowId window);
    // A property of the window as xprop prints it ("WM_CLASS(STRING) = ..."),
    // empty when it has none.
    QString window_property(WindowId window, const QString& name);
    // The window manager's active window, or 0.
    WindowId active_window();
    // Moves the pointer to the root window's far corner, off every control.
    QString pointer_away();
    // The layout of the main window as it is now; moves the pointer off it first.
    std::optional<Layout> layout();
    // Polls until the main window shows its controls.
    std::optional<Layout> wait_for_layout(int timeout_ms = 30000);

    // The X clipboard's text; empty when nobody owns it.
    QString clipboard();
    // Clicks Copy until the clipboard holds text with these words, at most timeout_ms.
    QString copy_until(const Layout& layout, const QString& words, int timeout_ms = 60000);
    // Clicks Copy until the clipboard's text passes the check, at most timeout_ms.
    QString copy_until(const Layout& layout, const std::function<bool(const QString&)>& done,
                       int timeout_ms = 60000);

    // Asks the window to close, as a window manager's close button does.
    QString request_close(WindowId window);
    // Waits for the application to end; its exit code, or nullopt.
    std::optional<int> wait_for_exit(int timeout_ms = 30000);

    // Gives a keysym a spare keycode of its own, so xdotool types it without
    // remapping a key on the fly (a race with a busy client). Call it before
    // the clients start. Empty on success.
    QString map_key(std::uint32_t keysym);

    // Whether a client other than the test holds a grab on Ctrl+Shift+S.
    std::optional<bool> hotkey_grabbed();
    // Polls until hotkey_grabbed() says `held`, at most timeout_ms. The
    // listener grabs on its own thread, so the window can be up before it listens.
    bool wait_for_hotkey_grab(bool held, int timeout_ms = 30000);
    // Grabs the key (an X keysym) with exactly these X modifier bits for the
    // test, as another program holding a combination does, until the scene
    // ends. Empty on success.
    QString hold_keys(std::uint32_t keysym, std::uint16_t modifiers);

private:
    QProcessEnvironment child_environment() const;

    QTemporaryDir runtime_folder; // XDG_RUNTIME_DIR of the children, which Qt wants
    QProcessEnvironment app_variables;
    QStringList app_arguments;
    QString app_program;
    test_support::XvfbServer server;
    std::unique_ptr<XConnection> x;
    std::unique_ptr<QProcess> window_manager;
    std::unique_ptr<QProcess> helper;
    std::unique_ptr<QProcess> application;
    QString problem;
    WindowId main_window = 0;
    WindowId text_id = 0;
    QByteArray helper_seen;
};

// The suites' main: the text window when run as one, else the tests.
template <class Test> int run_suite(int argc, char** argv) {
    if (is_text_window_child(argc, argv))
        return run_text_window(argc, argv);
    QCoreApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace end_to_end
