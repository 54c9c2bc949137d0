// The real application's global hotkey on a private X server: Ctrl+Shift+S
// pressed while another application's window has the focus starts a capture,
// a second press during the selection changes nothing, and once the window
// is closed the process ends and the combination reaches other windows again.
#include "end_to_end.h"
#include "test_support.h"

#include <xcb/xcb.h>

using end_to_end::MAIN_TITLE;
using end_to_end::OVERLAY_TITLE;
using end_to_end::Scene;

namespace {

const QString HOTKEY = QStringLiteral("ctrl+shift+s");

} // namespace

class TestEndToEndHotkey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hotkey_captures_once_and_ends_with_the_window();
    void chosen_hotkey_replaces_the_default_data();
    void chosen_hotkey_replaces_the_default();
    void chosen_hotkey_held_elsewhere_keeps_the_default();
};

void TestEndToEndHotkey::hotkey_captures_once_and_ends_with_the_window() {
    const QString words = QStringLiteral("Harbour lantern seventeen");
    const QRect text_window(60, 640, 620, 120);
    Scene scene;
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    const auto [layout, error] = scene.start_over_text(text_window, words);
    QVERIFY2(layout, qPrintable(error));
    QVERIFY2(scene.wait_for_hotkey_grab(true), "the application never grabbed Ctrl+Shift+S");

    // The text window has the keyboard: an ordinary key reaches it, the
    // combination goes to the application instead.
    QVERIFY(scene.focus(scene.text_window()).isEmpty());
    QVERIFY(scene.press(QStringLiteral("x")).isEmpty());
    QVERIFY(scene.wait_for_helper_output("key X\n"));
    QVERIFY(scene.press(HOTKEY).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "the hotkey started no selection");
    QVERIFY(scene.app_windows(MAIN_TITLE).isEmpty());

    // A second press while the overlay is up starts no second selection.
    QVERIFY(scene.press(HOTKEY).isEmpty());
    QVERIFY2(!scene.wait_for_app_windows(OVERLAY_TITLE, 2, 2000),
             "a second press opened a second selection");
    QCOMPARE(scene.app_windows(OVERLAY_TITLE).size(), 1);
    QVERIFY(!scene.helper_output().contains("key Ctrl+Shift+S"));

    QVERIFY(scene.press(QStringLiteral("Escape")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 0), "Escape left the overlay up");
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");
    // Nothing queued behind the cancel opens another selection.
    QVERIFY2(!scene.wait_for_app_windows(OVERLAY_TITLE, 1, 1500), "a selection reopened");
    QCOMPARE(scene.app_windows(MAIN_TITLE).size(), 1);

    // And a new capture from the text window works.
    QVERIFY(scene.focus(scene.text_window()).isEmpty());
    QVERIFY(scene.press(HOTKEY).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "the hotkey started no selection");
    const QString dragged = scene.drag_across(text_window);
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");
    const QString copied = scene.copy_until(*layout, words);
    QVERIFY2(end_to_end::has_words(copied, words),
             qPrintable(QStringLiteral("clipboard: \"%1\"").arg(copied)));

    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));

    // Nobody listens any more: the combination reaches the focused window.
    QVERIFY2(scene.wait_for_hotkey_grab(false), "Ctrl+Shift+S is still grabbed");
    QVERIFY(scene.focus(scene.text_window()).isEmpty());
    QVERIFY(scene.press(HOTKEY).isEmpty());
    QVERIFY2(scene.wait_for_helper_output("key Ctrl+Shift+S\n"), scene.helper_output().constData());
    QVERIFY(scene.app_windows(QStringLiteral(".*")).isEmpty());
}

void TestEndToEndHotkey::chosen_hotkey_replaces_the_default_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("variable"); // TARNBECK_HOTKEY, when not empty
    QTest::addRow("--hotkey") << QStringList{QStringLiteral("--hotkey"),
                                             QStringLiteral("Ctrl+Alt+T")}
                              << QString();
    QTest::addRow("TARNBECK_HOTKEY") << QStringList() << QStringLiteral("ctrl+alt+t");
    QTest::addRow("--hotkey before TARNBECK_HOTKEY")
        << QStringList{QStringLiteral("--hotkey=Ctrl+Alt+T")} << QStringLiteral("Ctrl+Alt+Q");
}

void TestEndToEndHotkey::chosen_hotkey_replaces_the_default() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    const QRect text_window(60, 640, 620, 120);
    Scene scene;
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    scene.set_app_arguments(arguments);
    if (!variable.isEmpty())
        scene.set_app_variable(QStringLiteral("TARNBECK_HOTKEY"), variable);
    const auto [layout, error] = scene.start_over_text(text_window, QStringLiteral("Lantern"));
    QVERIFY2(layout, qPrintable(error));

    // The chosen combination starts a selection from another window...
    QVERIFY(scene.focus(scene.text_window()).isEmpty());
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return scene.press(QStringLiteral("ctrl+alt+t")).isEmpty() &&
                            scene.wait_for_app_windows(OVERLAY_TITLE, 1, 1000);
                 },
                 30000),
             "Ctrl+Alt+T started no selection");
    QVERIFY(scene.press(QStringLiteral("Escape")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");

    // ...and Ctrl+Shift+S is left to the application that has the focus.
    QVERIFY(scene.hotkey_grabbed() == std::optional<bool>(false));
    QVERIFY(scene.focus(scene.text_window()).isEmpty());
    QVERIFY(scene.press(HOTKEY).isEmpty());
    QVERIFY2(scene.wait_for_helper_output("key Ctrl+Shift+S\n"), scene.helper_output().constData());
    QVERIFY(scene.app_windows(OVERLAY_TITLE).isEmpty());
    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

void TestEndToEndHotkey::chosen_hotkey_held_elsewhere_keeps_the_default() {
    Scene scene;
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    // Another program has Ctrl+Alt+T before Tarnbeck starts.
    const QString held = scene.hold_keys('t', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    QVERIFY2(held.isEmpty(), qPrintable(held));
    scene.set_app_arguments({QStringLiteral("--hotkey"), QStringLiteral("Ctrl+Alt+T")});
    const auto [layout, error] =
        scene.start_over_text(QRect(60, 640, 620, 120), QStringLiteral("Lantern"));
    QVERIFY2(layout, qPrintable(error));
    QVERIFY2(scene.wait_for_hotkey_grab(true), "the default did not take over");
    QVERIFY(scene.focus(scene.text_window()).isEmpty());
    QVERIFY(scene.press(HOTKEY).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "Ctrl+Shift+S started no selection");
    QVERIFY(scene.press(QStringLiteral("Escape")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");
    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

int main(int argc, char** argv) {
    return end_to_end::run_suite<TestEndToEndHotkey>(argc, argv);
}

#include "test_end_to_end_hotkey.moc"
