// The real application on a private X server: a click on "Select Screen Area",
// a real drag over a window of known text, and the text comes back through
// the Copy button and the X clipboard. One screen, two monitors, scale 1.5.
#include "end_to_end.h"
#include "test_support.h"

using end_to_end::MAIN_TITLE;
using end_to_end::OVERLAY_TITLE;
using end_to_end::Scene;

class TestEndToEndCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void button_and_drag_bring_the_text_back_data();
    void button_and_drag_bring_the_text_back();
};

void TestEndToEndCapture::button_and_drag_bring_the_text_back_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QRect>("text_window");
    QTest::addColumn<int>("screens");
    QTest::addRow("one screen") << QStringLiteral("1280x800x24") << QList<QRect>{} << QString()
                                << QRect(60, 640, 620, 120) << 1;
    QTest::addRow("text on the second of two monitors")
        << QStringLiteral("2560x800x24")
        << QList<QRect>{QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)} << QString()
        << QRect(1280 + 300, 300, 620, 120) << 2;
    // The window is 1080x900 device pixels there, so the screen is larger.
    QTest::addRow("scale 1.5 crops in device pixels")
        << QStringLiteral("1920x1080x24") << QList<QRect>{} << QStringLiteral("1.5")
        << QRect(1200, 300, 620, 120) << 1;
}

void TestEndToEndCapture::button_and_drag_bring_the_text_back() {
    QFETCH(QString, screen);
    QFETCH(QList<QRect>, monitors);
    QFETCH(QString, scale);
    QFETCH(QRect, text_window);
    QFETCH(int, screens);
    const QString words = QStringLiteral("Harbour lantern seventeen");

    Scene scene(screen, monitors);
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    const auto [layout, error] = scene.start_over_text(text_window, words, scale);
    QVERIFY2(layout, qPrintable(error));
    if (!scale.isEmpty())
        QCOMPARE(layout->window.size(), QSize(1080, 900));

    QVERIFY(scene.click(layout->capture()).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, screens), "no overlay on every screen");
    QVERIFY(scene.app_windows(MAIN_TITLE).isEmpty());
    const QString dragged = scene.drag_across(text_window);
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 0), "the overlays stayed");
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");

    const QString copied = scene.copy_until(*layout, words);
    QVERIFY2(end_to_end::has_words(copied, words),
             qPrintable(QStringLiteral("clipboard: \"%1\"").arg(copied)));

    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

int main(int argc, char** argv) {
    return end_to_end::run_suite<TestEndToEndCapture>(argc, argv);
}

#include "test_end_to_end_capture.moc"
