// The real application on a private X server: a click on "Select Screen Area",
// a real drag over a window of known text, and the text comes back through
// the Copy button and the X clipboard. One screen, two monitors, scale 1.5.
// Then a slow recognition: the window keeps painting, and the window
// manager's close request ends it and the application at once.
#include "end_to_end.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

using end_to_end::MAIN_TITLE;
using end_to_end::OVERLAY_TITLE;
using end_to_end::Scene;

class TestEndToEndCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void button_and_drag_bring_the_text_back_data();
    void button_and_drag_bring_the_text_back();
    void copy_puts_each_capture_on_the_clipboard();
    void slow_recognition_data();
    void slow_recognition();
};

namespace {

const QString SLOW_TESSERACT = QStringLiteral(TARNBECK_FAKES_DIR "/tesseract-reads-then-hangs.sh");

// The pids the fake logged as it started.
QList<qint64> logged_pids(const QString& log) {
    QFile file(log);
    QList<qint64> pids;
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("start pid="))
            pids << line.mid(10, line.indexOf(' ', 10) - 10).toLongLong();
    return pids;
}

// How many different colours the area holds, up to `enough`.
int colours(const QImage& image, int enough = 3) {
    QList<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb c = image.pixel(x, y); !seen.contains(c) && seen.size() < enough)
                seen << c;
    return int(seen.size());
}

} // namespace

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

void TestEndToEndCapture::copy_puts_each_capture_on_the_clipboard() {
    const QString words = QStringLiteral("Harbour lantern seventeen");
    const QRect text_window(60, 640, 620, 120);
    Scene scene;
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    scene.set_app_arguments({QStringLiteral("--copy")});
    const auto [layout, error] = scene.start_over_text(text_window, words);
    QVERIFY2(layout, qPrintable(error));
    QVERIFY(scene.click(layout->capture()).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "no overlay");
    const QString dragged = scene.drag_across(text_window);
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    // On the clipboard without a click on Copy.
    QDeadlineTimer deadline(60000);
    QString copied;
    while (!end_to_end::has_words(copied, words) && !deadline.hasExpired()) {
        QThread::msleep(100);
        copied = scene.clipboard();
    }
    QVERIFY2(end_to_end::has_words(copied, words),
             qPrintable(QStringLiteral("clipboard: \"%1\"").arg(copied)));
    const QString closed = scene.close_app();
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

enum class Meanwhile { nothing, close, copy };

void TestEndToEndCapture::slow_recognition_data() {
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<QString>("seconds"); // how long the fake works
    QTest::addRow("the window paints its status while it reads") << Meanwhile::nothing << "20";
    QTest::addRow("a close request while it reads ends it at once") << Meanwhile::close << "20";
    QTest::addRow("typing and Copy while it reads are handled at once") << Meanwhile::copy << "8";
}

void TestEndToEndCapture::slow_recognition() {
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QString, seconds);
    const QTemporaryDir scratch;
    const QString log = scratch.filePath(QStringLiteral("tesseract.log"));
    const QRect text_window(60, 640, 620, 120);
    const QString words = QStringLiteral("Harbour lantern seventeen");
    Scene scene;
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    // A Tesseract that takes the image and answers only after a long while.
    scene.set_app_variable(QStringLiteral("TESSERACT_CMD"), SLOW_TESSERACT);
    scene.set_app_variable(QStringLiteral("FAKE_TESSERACT_LOG"), log);
    scene.set_app_variable(QStringLiteral("FAKE_TESSERACT_SLEEP"), seconds);
    scene.set_app_variable(QStringLiteral("FAKE_TESSERACT_TEXT"), words);
    const auto [layout, error] = scene.start_over_text(text_window, words);
    QVERIFY2(layout, qPrintable(error));

    QVERIFY(scene.click(layout->capture()).isEmpty());
    QVERIFY2(scene.wait_for_app_windows(OVERLAY_TITLE, 1), "no overlay");
    const QString dragged = scene.drag_across(text_window);
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    QVERIFY2(scene.wait_for_app_windows(MAIN_TITLE, 1), "the main window did not come back");
    const QList<qint64> pids = logged_pids(log);
    QCOMPARE(pids.size(), 1); // the one started with the selection, now reading

    // Painted while the fake sleeps: the window's grey, its white box and
    // buttons, and the status line's text on the grey.
    std::optional<end_to_end::Layout> shown;
    const QDeadlineTimer painted(10000);
    while (!shown && !painted.hasExpired()) {
        QThread::msleep(200);
        shown = end_to_end::find_layout(scene.screenshot(), scene.geometry(scene.app_window()));
    }
    QVERIFY2(shown, "the window was not painted while reading");
    QVERIFY2(colours(scene.screenshot(shown->status)) >= 2, "the status line is blank");
    QVERIFY2(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pids[0])), "the fake ended early");

    if (meanwhile == Meanwhile::copy) {
        // The box has the focus while it reads: typing goes there, and Copy
        // copies what is there now, while the fake still works.
        QVERIFY(scene.press(QStringLiteral("e")).isEmpty());
        QVERIFY(scene.press(QStringLiteral("x")).isEmpty());
        const QString early = scene.copy_until(
            *shown, [](const QString& text) { return text == QStringLiteral("ex"); }, 10000);
        QCOMPARE(early, QStringLiteral("ex"));
        QVERIFY2(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pids[0])), "typed too late");
        // The text still arrives, after a blank line.
        const QString later = scene.copy_until(*shown, words);
        QCOMPARE(later, QStringLiteral("ex\n\n") + words);
        const QString closed = scene.close_app();
        QVERIFY2(closed.isEmpty(), qPrintable(closed));
        return;
    }
    if (meanwhile == Meanwhile::nothing) {
        // It finishes by itself, and the text arrives.
        const QString copied = scene.copy_until(*shown, words, 60000);
        QVERIFY2(end_to_end::has_words(copied, words), qPrintable(copied));
        const QString closed = scene.close_app();
        QVERIFY2(closed.isEmpty(), qPrintable(closed));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QVERIFY(scene.request_close(scene.app_window()).isEmpty());
    // The fake would answer in 20 s, the time limit in 60: well before either.
    const auto status = scene.wait_for_exit(10000);
    qInfo("the application ended %lld ms after the close request", clock.elapsed());
    QCOMPARE(status, std::optional<int>(0));
    QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pids[0])), "the fake outlived it");
}

int main(int argc, char** argv) {
    return end_to_end::run_suite<TestEndToEndCapture>(argc, argv);
}

#include "test_end_to_end_capture.moc"
