// The real application under a real window manager (openbox) on a private X
// server: where the keyboard focus, the window's place, its state and its
// size stand after a selection, and what a request or a close does while a
// box or the overlays are up.
#include "end_to_end.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using end_to_end::Layout;
using end_to_end::MAIN_TITLE;
using end_to_end::OVERLAY_TITLE;
using end_to_end::Scene;

namespace {

const QString HOTKEY = QStringLiteral("ctrl+shift+s");
const QString WORDS = QStringLiteral("Harbour lantern seventeen");
const QRect TEXT_WINDOW(60, 620, 620, 120);
const QString TIPS_TITLE = QStringLiteral("^Signs text may be AI-written$");
constexpr std::uint32_t ICONIC = 3;
constexpr std::uint32_t NORMAL = 1;

// The Tips button: the lowest solid run of navy in the header, just above
// the buttons (the logo above it is navy too).
std::optional<QPoint> tips_button(const QImage& shot, const Layout& layout) {
    const auto navy = [](QRgb p) {
        return std::abs(qRed(p) - 0x23) <= 12 && std::abs(qGreen(p) - 0x39) <= 12 &&
               std::abs(qBlue(p) - 0x66) <= 12;
    };
    const int width = layout.window.width();
    for (int y = layout.capture().top(); y > layout.window.top(); --y) {
        int run = 0;
        for (int x = layout.window.left(); x <= layout.window.right(); ++x) {
            run = navy(shot.pixel(x, y)) ? run + 1 : 0;
            if (run >= width / 20)
                return QPoint(x - run / 2, y - 4);
        }
    }
    return std::nullopt;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace

class TestEndToEndWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keys_after_a_capture_go_to_the_box_data();
    void keys_after_a_capture_go_to_the_box();
    void minimised_window_comes_back_with_the_text();
    void moved_window_comes_back_in_place();
    void small_scaled_screen_holds_the_whole_window();
    void hotkey_with_tips_open_raises_them();
    void close_request_during_a_selection_ends_the_program();
    void keyboard_alone_drives_the_window();
    void window_tells_the_desktop_what_it_is();
    void window_destroyed_from_outside_ends_the_program_data();
    void window_destroyed_from_outside_ends_the_program();

private:
    // A scene with openbox, the text window and the application, its
    // controls found; nullopt after a failed check.
    std::optional<Layout> set_up(Scene& scene, const QString& scale = {});
    // The hotkey from the text window and a drag over its text.
    QString capture_by_hotkey(Scene& scene);
};

void TestEndToEndWindow::keyboard_alone_drives_the_window() {
    Scene scene;
    const auto layout = set_up(scene);
    if (!layout)
        return;
    QVERIFY2(wait_until([&] { return scene.active_window() == scene.app_window(); }),
             "the window did not get the focus");
    // The focus starts on the capture button, and Return presses it.
    QVERIFY(scene.press(QStringLiteral("Return")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "Return started no selection");
    QVERIFY2(scene.wait_for_keyboard(OVERLAY_TITLE), "the overlay never got the keyboard");
    QVERIFY(scene.press(QStringLiteral("Escape")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");

    // The Menu key and Shift+F10 open the spelling menu for the word just
    // typed, wherever the mouse is; its first entry replaces the word.
    QVERIFY(scene.click(layout->text_box).isEmpty());
    QVERIFY(scene.user({QStringLiteral("type"), QStringLiteral("teh")}).isEmpty());
    QVERIFY(scene.pointer_away().isEmpty());
    // Each key goes to the menu only once it is up, the next word only once
    // it is gone: the window and its menu are the app's two windows.
    const QString any = QStringLiteral(".*");
    QVERIFY(scene.press(QStringLiteral("Menu")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(any, 2), "the Menu key opened no menu");
    QVERIFY(scene.press(QStringLiteral("Down")).isEmpty());
    QVERIFY(scene.press(QStringLiteral("Return")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(any, 1), "the menu stayed open");
    QVERIFY(scene.user({QStringLiteral("type"), QStringLiteral(" teh")}).isEmpty());
    QVERIFY(scene.press(QStringLiteral("shift+F10")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(any, 2), "Shift+F10 opened no menu");
    QVERIFY(scene.press(QStringLiteral("Down")).isEmpty());
    QVERIFY(scene.press(QStringLiteral("Return")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(any, 1), "the menu stayed open");

    // Tab leaves the box for the next control, Tips; Return opens them.
    QVERIFY(scene.press(QStringLiteral("Tab")).isEmpty());
    QVERIFY(scene.press(QStringLiteral("Return")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(TIPS_TITLE, 1), "Tab and Return did not open the tips");
    QVERIFY2(scene.wait_for_keyboard(TIPS_TITLE), "the tips never got the keyboard");
    QVERIFY(scene.press(QStringLiteral("Escape")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(TIPS_TITLE, 0), "the tips stayed open");

    // Both words were corrected, and no tab went into the box.
    const QString copied = scene.copy_until(*layout, QStringLiteral("the the"));
    QCOMPARE(copied, QStringLiteral("the the"));
    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

void TestEndToEndWindow::window_tells_the_desktop_what_it_is() {
    // Started under another name, as a wrapper or a renamed copy does: the
    // instance part of WM_CLASS follows the name, the class does not.
    const QTemporaryDir folder;
    const QString renamed = folder.filePath(QStringLiteral("tarnbeck-nightly"));
    QVERIFY(QFile::link(QStringLiteral(TARNBECK_APP_PATH), renamed));
    Scene scene;
    scene.set_app_program(renamed);
    const auto layout = set_up(scene);
    if (!layout)
        return;
    QFile entry(
        QStringLiteral(TARNBECK_SOURCE_DIR "/packaging/linux/com.korvane.Tarnbeck.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString startup_class = QRegularExpression(QStringLiteral("^StartupWMClass=(.*)$"),
                                                     QRegularExpression::MultilineOption)
                                      .match(QString::fromUtf8(entry.readAll()))
                                      .captured(1);
    QVERIFY(!startup_class.isEmpty());
    const QString wm_class = scene.window_property(scene.app_window(), QStringLiteral("WM_CLASS"));
    QCOMPARE(wm_class,
             QStringLiteral("WM_CLASS(STRING) = \"tarnbeck-nightly\", \"") + startup_class + u'"');
    // The caption stays as designed.
    QCOMPARE(scene.window_property(scene.app_window(), QStringLiteral("_NET_WM_NAME")),
             QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \" \""));
    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

std::optional<Layout> TestEndToEndWindow::set_up(Scene& scene, const QString& scale) {
    if (!scene.error().isEmpty()) {
        if (test_support::tools_required())
            QTest::qFail(qPrintable(scene.error()), __FILE__, __LINE__);
        else
            QTest::qSkip(qPrintable(scene.error()), __FILE__, __LINE__);
        return std::nullopt;
    }
    const QString managed = scene.start_window_manager();
    if (!managed.isEmpty()) {
        QTest::qFail(qPrintable(managed), __FILE__, __LINE__);
        return std::nullopt;
    }
    const auto [layout, error] = scene.start_over_text(TEXT_WINDOW, WORDS, scale);
    if (!layout) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return std::nullopt;
    }
    if (!scene.wait_for_hotkey_grab(true)) {
        QTest::qFail("the application never grabbed Ctrl+Shift+S", __FILE__, __LINE__);
        return std::nullopt;
    }
    return layout;
}

QString TestEndToEndWindow::capture_by_hotkey(Scene& scene) {
    if (QString focused = scene.user({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                      QString::number(scene.text_window())});
        !focused.isEmpty())
        return focused;
    if (QString pressed = scene.press(HOTKEY); !pressed.isEmpty())
        return pressed;
    if (!scene.wait_for_app_windows(OVERLAY_TITLE, 1))
        return QStringLiteral("the hotkey started no selection");
    if (QString dragged = scene.drag_across(TEXT_WINDOW); !dragged.isEmpty())
        return dragged;
    if (!scene.wait_for_app_windows(OVERLAY_TITLE, 0))
        return QStringLiteral("the overlay stayed");
    if (!scene.wait_for_app_windows(MAIN_TITLE, 1))
        return QStringLiteral("the main window did not come back");
    return {};
}

void TestEndToEndWindow::keys_after_a_capture_go_to_the_box_data() {
    QTest::addColumn<bool>("clear_first");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addRow("Z after a hotkey capture ends the text") << false << "Z"
                                                            << "Z";
    QTest::addRow("Space after Clear and a capture keeps the text") << true << "space"
                                                                    << " ";
}

void TestEndToEndWindow::keys_after_a_capture_go_to_the_box() {
    QFETCH(bool, clear_first);
    QFETCH(QString, key);
    QFETCH(QString, typed);
    Scene scene;
    const auto layout = set_up(scene);
    if (!layout)
        return;
    if (clear_first) // the button keeps the focus from its click
        QVERIFY(scene.click(layout->buttons.value(2)).isEmpty());

    const QString captured = capture_by_hotkey(scene);
    QVERIFY2(captured.isEmpty(), qPrintable(captured));
    // The window is back and active; the key goes wherever its focus is.
    QVERIFY2(wait_until([&] { return scene.active_window() == scene.app_window(); }),
             "the main window was not activated");
    // The key goes to the box, not to the button clicked before: after the
    // text when that has come, else before it, the text following a blank line.
    QVERIFY(scene.press(key).isEmpty());
    const auto in_the_box = [&](const QString& t) {
        return end_to_end::has_words(t, WORDS) &&
               (t.endsWith(typed) || t.startsWith(typed + QStringLiteral("\n\n")));
    };
    const QString text = scene.copy_until(*layout, in_the_box);
    QVERIFY2(in_the_box(text), qPrintable(QStringLiteral("clipboard: \"%1\"").arg(text)));

    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

void TestEndToEndWindow::minimised_window_comes_back_with_the_text() {
    Scene scene;
    const auto layout = set_up(scene);
    if (!layout)
        return;
    const auto window = scene.app_window();
    QVERIFY(scene.user({QStringLiteral("windowminimize"), QString::number(window)}).isEmpty());
    QVERIFY2(wait_until([&] { return scene.wm_state(window) == ICONIC; }), "not minimised");

    const QString captured = capture_by_hotkey(scene);
    QVERIFY2(captured.isEmpty(), qPrintable(captured));
    QVERIFY2(wait_until([&] { return scene.wm_state(window) == NORMAL && scene.mapped(window); }),
             "the window stayed minimised");
    QVERIFY2(wait_until([&] { return scene.active_window() == window; }), "not in front");
    const QString text = scene.copy_until(*layout, WORDS);
    QVERIFY2(end_to_end::has_words(text, WORDS),
             qPrintable(QStringLiteral("clipboard: \"%1\"").arg(text)));

    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

void TestEndToEndWindow::moved_window_comes_back_in_place() {
    Scene scene;
    const auto layout = set_up(scene);
    if (!layout)
        return;
    const auto window = scene.app_window();
    QVERIFY(scene
                .user({QStringLiteral("windowmove"), QStringLiteral("--sync"),
                       QString::number(window), QStringLiteral("600"), QStringLiteral("500")})
                .isEmpty());
    QRect before;
    QVERIFY2(wait_until([&] {
                 before = scene.frame_geometry(window);
                 return std::abs(before.x() - 600) <= 40 && std::abs(before.y() - 500) <= 40;
             }),
             qPrintable(QStringLiteral("frame at %1,%2").arg(before.x()).arg(before.y())));

    const QString captured = capture_by_hotkey(scene);
    QVERIFY2(captured.isEmpty(), qPrintable(captured));
    QRect after;
    wait_until([&] {
        after = scene.frame_geometry(window);
        return after == before;
    });
    QCOMPARE(after, before);

    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

void TestEndToEndWindow::small_scaled_screen_holds_the_whole_window() {
    // 1366x768 at scale 1.5 leaves 910x512 logical pixels: 600 do not fit.
    Scene scene(QStringLiteral("1366x768x24"));
    const auto layout = set_up(scene, QStringLiteral("1.5"));
    if (!layout)
        return;
    const QRect screen(0, 0, 1366, 768);
    const auto window = scene.app_window();
    QRect frame;
    QVERIFY2(wait_until([&] {
                 frame = scene.frame_geometry(window);
                 return screen.contains(frame);
             }),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())));
    const QRect client = scene.geometry(window);
    QVERIFY(frame.contains(client));
    QCOMPARE(client.width(), 1080);
    QVERIFY(client.height() < 900);
    // Every control is there, the status line's strip below the box included.
    const auto now = scene.wait_for_layout();
    QVERIFY(now);
    QVERIFY(screen.contains(now->status));
    QVERIFY(now->status.top() > now->text_box.bottom());

    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

void TestEndToEndWindow::hotkey_with_tips_open_raises_them() {
    Scene scene;
    const auto layout = set_up(scene);
    if (!layout)
        return;
    const auto tips = tips_button(scene.screenshot(), *layout);
    QVERIFY2(tips, "no Tips button on screen");
    QVERIFY(scene.click(*tips).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(TIPS_TITLE, 1), "the tips did not open");
    const auto dialog = scene.app_windows(TIPS_TITLE).value(0);

    // Another window in front, then the hotkey.
    QVERIFY(scene
                .user({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                       QString::number(scene.text_window())})
                .isEmpty());
    QVERIFY(scene.active_window() != dialog);
    QVERIFY(scene.press(HOTKEY).isEmpty());
    QVERIFY2(wait_until([&] { return scene.active_window() == dialog; }),
             "the tips were not brought to the front");
    QVERIFY2(!scene.wait_for_app_windows(OVERLAY_TITLE, 1, 1500), "a selection opened");
    QCOMPARE(scene.app_windows(MAIN_TITLE).size(), 1);

    // The first Escape closes the tips, which had the keyboard.
    QVERIFY(scene.press(QStringLiteral("Escape")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(TIPS_TITLE, 0), "the tips stayed open");
    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

void TestEndToEndWindow::close_request_during_a_selection_ends_the_program() {
    Scene scene;
    const auto layout = set_up(scene);
    if (!layout)
        return;
    QVERIFY(scene.press(HOTKEY).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "the hotkey started no selection");
    QVERIFY(scene.app_windows(MAIN_TITLE).isEmpty());

    // The window manager's close, on the hidden window.
    QVERIFY(scene.request_close(scene.app_window()).isEmpty());
    const auto status = scene.wait_for_exit();
    QVERIFY2(status, "the application did not end");
    QCOMPARE(*status, 0);
}

// Another client destroying the window (xdotool windowclose, or a window
// manager that goes wrong) ends the program, as a close does.
void TestEndToEndWindow::window_destroyed_from_outside_ends_the_program_data() {
    QTest::addColumn<bool>("managed");
    QTest::addRow("no window manager") << false;
    QTest::addRow("in openbox's frame") << true;
}

void TestEndToEndWindow::window_destroyed_from_outside_ends_the_program() {
    QFETCH(bool, managed);
    Scene scene;
    if (!scene.error().isEmpty()) {
        TARNBECK_REQUIRE(false, scene.error());
    }
    if (managed)
        QVERIFY2(scene.start_window_manager().isEmpty(), "openbox did not start");
    const QString started = scene.start_app();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString destroyed =
        scene.user({QStringLiteral("windowclose"), QString::number(scene.app_window())});
    QVERIFY2(destroyed.isEmpty(), qPrintable(destroyed));
    const auto status = scene.wait_for_exit();
    QVERIFY2(status, "the application runs on without its window");
    QCOMPARE(*status, 0);
}

int main(int argc, char** argv) {
    return end_to_end::run_suite<TestEndToEndWindow>(argc, argv);
}

#include "test_end_to_end_window.moc"
