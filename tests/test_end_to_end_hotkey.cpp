// The real application's global hotkey on a private X server: Ctrl+Shift+S
// pressed while another application's window has the focus starts a capture,
// a second press during the selection changes nothing, and once the window
// is closed the process ends and the combination reaches other windows again.
#include "end_to_end.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

using end_to_end::Scene;

namespace {

const QString OVERLAY_TITLE = QStringLiteral("^Select a screen area$");
const QString MAIN_TITLE = QStringLiteral("^ $");
const QString HOTKEY = QStringLiteral("ctrl+shift+s");

QString focus(Scene& scene, end_to_end::WindowId window) {
    return scene.user(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
}

QString press(Scene& scene, const QString& keys) {
    return scene.user({QStringLiteral("key"), keys});
}

// The listener grabs the combination on its own thread, so the window can be
// up before it listens.
bool wait_for_grab(Scene& scene, bool held) {
    QDeadlineTimer deadline(30000);
    while (scene.hotkey_grabbed() != held) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace

class TestEndToEndHotkey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hotkey_captures_once_and_ends_with_the_window();
};

void TestEndToEndHotkey::hotkey_captures_once_and_ends_with_the_window() {
    const QString words = QStringLiteral("Harbour lantern seventeen");
    const QRect text_window(60, 640, 620, 120);
    Scene scene;
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    const QString shown = scene.show_text(text_window, words);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    const QString started = scene.start_app();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const auto layout = scene.wait_for_layout();
    QVERIFY2(layout, "the main window's buttons were not found on screen");
    QVERIFY2(wait_for_grab(scene, true), "the application never grabbed Ctrl+Shift+S");

    // The text window has the keyboard: an ordinary key reaches it, the
    // combination goes to the application instead.
    QVERIFY(focus(scene, scene.text_window()).isEmpty());
    QVERIFY(press(scene, QStringLiteral("x")).isEmpty());
    QVERIFY(scene.wait_for_text_window_output("key X\n"));
    QVERIFY(press(scene, HOTKEY).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "the hotkey started no selection");
    QVERIFY(scene.app_windows(MAIN_TITLE).isEmpty());

    // A second press while the overlay is up starts no second selection.
    QVERIFY(press(scene, HOTKEY).isEmpty());
    QVERIFY2(!scene.wait_for_app_windows(OVERLAY_TITLE, 2, 2000),
             "a second press opened a second selection");
    QCOMPARE(scene.app_windows(OVERLAY_TITLE).size(), 1);
    QVERIFY(!scene.text_window_output().contains("key Ctrl+Shift+S"));

    QVERIFY(press(scene, QStringLiteral("Escape")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 0), "Escape left the overlay up");
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");
    // Nothing queued behind the cancel opens another selection.
    QVERIFY2(!scene.wait_for_app_windows(OVERLAY_TITLE, 1, 1500), "a selection reopened");
    QCOMPARE(scene.app_windows(MAIN_TITLE).size(), 1);

    // And a new capture from the text window works.
    QVERIFY(focus(scene, scene.text_window()).isEmpty());
    QVERIFY(press(scene, HOTKEY).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "the hotkey started no selection");
    const QString dragged =
        scene.drag(text_window.topLeft() + QPoint(6, 6), text_window.bottomRight() - QPoint(6, 6));
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");
    const QString copied = scene.copy_until(*layout, words);
    QVERIFY2(end_to_end::has_words(copied, words),
             qPrintable(QStringLiteral("clipboard: \"%1\"").arg(copied)));

    QVERIFY(scene.request_close(scene.app_window()).isEmpty());
    const auto status = scene.wait_for_exit();
    QVERIFY2(status, "the application did not end after its window was closed");
    QCOMPARE(*status, 0);

    // Nobody listens any more: the combination reaches the focused window.
    QVERIFY2(wait_for_grab(scene, false), "Ctrl+Shift+S is still grabbed");
    QVERIFY(focus(scene, scene.text_window()).isEmpty());
    QVERIFY(press(scene, HOTKEY).isEmpty());
    QVERIFY2(scene.wait_for_text_window_output("key Ctrl+Shift+S\n"),
             scene.text_window_output().constData());
    QVERIFY(scene.app_windows(QStringLiteral(".*")).isEmpty());
}

int main(int argc, char** argv) {
    if (end_to_end::is_text_window_child(argc, argv))
        return end_to_end::run_text_window(argc, argv);
    QCoreApplication app(argc, argv);
    TestEndToEndHotkey test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_end_to_end_hotkey.moc"
