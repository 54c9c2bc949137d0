// The whole road of the real application on a private X server: start, the
// hotkey from another window, a real drag over text with a misspelt word, the
// box with its red underline, Copy, Remove Em Dashes, Check for AI Signs, and
// the end of the process when the window is closed.
#include "end_to_end.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

using end_to_end::MAIN_TITLE;
using end_to_end::OVERLAY_TITLE;
using end_to_end::Scene;

namespace {

const QString REPORT_TITLE = QStringLiteral("^AI text check \\(heuristic\\)$");
const QChar EM_DASH(0x2014);
constexpr std::uint32_t EM_DASH_KEYSYM = 0xaa9;

// The left and right ends of the dark (text) pixels in the area.
std::optional<std::pair<int, int>> text_extent(const QImage& shot, const QRect& area) {
    int left = area.right();
    int right = area.left();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) < 120 && qGreen(p) < 120 && qBlue(p) < 120) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    if (left > right)
        return std::nullopt;
    return std::pair{left, right};
}

} // namespace

class TestEndToEndRoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capture_underline_tools_and_close();
    void the_dictionary_follows_the_locale_data();
    void the_dictionary_follows_the_locale();
};

void TestEndToEndRoad::capture_underline_tools_and_close() {
    // "recieved" is not in the en_US dictionary; the other words are.
    const QString words = QStringLiteral("The harbor lantern was recieved");
    const QRect text_window(40, 630, 760, 130);
    Scene scene;
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    const QString mapped = scene.map_key(EM_DASH_KEYSYM);
    QVERIFY2(mapped.isEmpty(), qPrintable(mapped));
    const auto [layout, error] = scene.start_over_text(text_window, words);
    QVERIFY2(layout, qPrintable(error));
    const QRect box_inside = layout->text_box.adjusted(4, 4, -4, -4);
    QVERIFY(end_to_end::underline_pixels(scene.screenshot(), box_inside).isEmpty());
    QVERIFY2(scene.wait_for_hotkey_grab(true), "the application never grabbed Ctrl+Shift+S");

    // Capture by hotkey from the text window, with a real drag.
    QVERIFY(scene.focus(scene.text_window()).isEmpty());
    QVERIFY(scene.press(QStringLiteral("ctrl+shift+s")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "the hotkey started no selection");
    const QString dragged = scene.drag_across(text_window);
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 0), "the overlay stayed");
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");

    // Copy puts the box's text on the X clipboard.
    const QString copied = scene.copy_until(*layout, words);
    QVERIFY2(end_to_end::has_words(copied, words),
             qPrintable(QStringLiteral("clipboard: \"%1\"").arg(copied)));

    // The misspelt word, the last one, has the red wave; the others have none.
    QImage shot;
    QList<QPoint> red;
    QDeadlineTimer deadline(20000);
    while (red.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(100);
        scene.pointer_away();
        shot = scene.screenshot();
        red = end_to_end::underline_pixels(shot, box_inside);
    }
    shot.copy(layout->window).save(QDir::current().filePath(QStringLiteral("capture-result.png")));
    QVERIFY2(!red.isEmpty(), "no red underline in the text box");
    int red_left = box_inside.right();
    int red_right = box_inside.left();
    int red_top = box_inside.bottom();
    for (const QPoint p : red) {
        red_left = std::min(red_left, p.x());
        red_right = std::max(red_right, p.x());
        red_top = std::min(red_top, p.y());
    }
    const auto extent =
        text_extent(shot, QRect(box_inside.topLeft(), QPoint(box_inside.right(), red_top - 1)));
    QVERIFY2(extent, "no text in the box");
    const auto [text_left, text_right] = *extent;
    QVERIFY2(red_left > text_left + (text_right - text_left) * 6 / 10 &&
                 red_right <= text_right + 4,
             qPrintable(QStringLiteral("underline %1..%2, text %3..%4")
                            .arg(red_left)
                            .arg(red_right)
                            .arg(text_left)
                            .arg(text_right)));

    // Typed into the box: an em dash, which Remove Em Dashes then takes out.
    QVERIFY(scene.focus(scene.app_window()).isEmpty());
    QVERIFY(scene.click(layout->text_box.center()).isEmpty());
    QVERIFY(scene.press(QStringLiteral("ctrl+End")).isEmpty());
    QVERIFY(scene.user({QStringLiteral("type"), QStringLiteral(" \u2014 still lit")}).isEmpty());
    const QString typed = scene.copy_until(*layout, [](const QString& text) {
        return end_to_end::has_words(text, QStringLiteral("recieved \u2014 still lit"));
    });
    QVERIFY2(typed.contains(EM_DASH), qPrintable(QStringLiteral("clipboard: \"%1\"").arg(typed)));
    QVERIFY(scene.click(layout->remove_em_dashes()).isEmpty());
    const QString removed = scene.copy_until(*layout, [](const QString& text) {
        return !text.contains(EM_DASH) && end_to_end::has_words(text, QStringLiteral("still lit"));
    });
    QVERIFY2(end_to_end::has_words(removed, QStringLiteral("recieved still lit")),
             qPrintable(QStringLiteral("clipboard: \"%1\"").arg(removed)));
    QVERIFY(!removed.contains(EM_DASH));

    // Check for AI Signs answers in its message box, which Return closes.
    QVERIFY(scene.click(layout->check_ai_signs()).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(REPORT_TITLE, 1), "no AI check report appeared");
    const auto report = scene.app_windows(REPORT_TITLE).value(0);
    QVERIFY(scene.focus(report).isEmpty());
    QVERIFY(scene.press(QStringLiteral("Return")).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(REPORT_TITLE, 0), "the report stayed open");

    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

void TestEndToEndRoad::the_dictionary_follows_the_locale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("british_underlined");
    QTest::addRow("en_GB") << "en_GB.UTF-8" << false;
    QTest::addRow("en_AU") << "en_AU.UTF-8" << false;
    QTest::addRow("en_US") << "en_US.UTF-8" << true;
}

void TestEndToEndRoad::the_dictionary_follows_the_locale() {
    QFETCH(QString, locale);
    QFETCH(bool, british_underlined);
    Scene scene;
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    // Under a window manager, so the click gives the box the keyboard.
    const QString managed = scene.start_window_manager();
    QVERIFY2(managed.isEmpty(), qPrintable(managed));
    scene.set_app_variable(QStringLiteral("LC_ALL"), locale);
    scene.set_app_variable(QStringLiteral("LANGUAGE"), QString());
    const auto [layout, error] =
        scene.start_over_text(QRect(40, 630, 300, 80), QStringLiteral("Harbour"));
    QVERIFY2(layout, qPrintable(error));
    // British spellings on the first line, a word no dictionary has on the second.
    QVERIFY(scene.click(layout->text_box).isEmpty());
    QVERIFY(scene.user({QStringLiteral("type"), QStringLiteral("The colour of the harbour")})
                .isEmpty());
    QVERIFY(scene.press(QStringLiteral("Return")).isEmpty());
    QVERIFY(scene.user({QStringLiteral("type"), QStringLiteral("teh")}).isEmpty());
    const QRect box_inside = layout->text_box.adjusted(4, 4, -4, -4);
    QList<QPoint> red;
    QDeadlineTimer deadline(20000);
    while (red.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(100);
        scene.pointer_away();
        red = end_to_end::underline_pixels(scene.screenshot(), box_inside);
    }
    QVERIFY2(!red.isEmpty(), "\"teh\" was not underlined");
    int top = box_inside.bottom();
    int bottom = box_inside.top();
    for (const QPoint p : red) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // Lines are some 20 pixels apart; one underlined line spans a few.
    QCOMPARE(bottom - top > 10, british_underlined);
    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

int main(int argc, char** argv) {
    return end_to_end::run_suite<TestEndToEndRoad>(argc, argv);
}

#include "test_end_to_end_road.moc"
