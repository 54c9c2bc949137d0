// Copy on capture: with --copy each capture's text, and only that, also goes
// on the clipboard; a handed-over --capture --copy does so for its capture.
#include "fake_screens.h"
#include "fake_tesseract.h"
#include "main_window/window.h"
#include "main_window/window_p.h"
#include "selection_overlay/overlay.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <memory>

using fake_screens::visible_overlays;
using test_support::set_env;

namespace {

// init() puts this on the clipboard before each row, so finding it there after a capture shows
// that nothing was copied. It has to differ from the texts the fake is told to return.
const QString UNTOUCHED = QStringLiteral("what the user had copied");
const QString COPIED = QStringLiteral("Text copied to the clipboard.");

} // namespace

// The tests build their own window through start_window(), because the copy option is an argument
// of the window's constructor. init() has by then set the fake, the white screen and the clipboard
// text, and cleanup() takes the window down.
class TestCaptureCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void captures_go_on_the_clipboard_data();
    void captures_go_on_the_clipboard();
    void copied_request_during_a_selection_copies_that_one();
    void nothing_read_leaves_the_clipboard_alone();

private:
    void start_window(const main_window::RunOptions& options);
    // Opens a selection (copied when asked), drags over the white screen and
    // waits for the fake's text, here `text`.
    bool capture(const QString& text, bool copied = false);
    QString status() const;

    fake_screens::Screens screens;
    std::unique_ptr<MainWindow> window;
};

void TestCaptureCopy::init() {
    fake_tesseract::unset_variables();
    set_env("TESSERACT_CMD", QStringLiteral(TARNBECK_FAKES_DIR "/fake-tesseract.sh"));
    QPixmap frozen(QGuiApplication::primaryScreen()->geometry().size());
    frozen.fill(Qt::white);
    screens = fake_screens::Screens();
    screens.with(fake_screens::primary_screen(frozen));
    QGuiApplication::clipboard()->setText(UNTOUCHED);
}

// The window goes first, then the objects it left for deletion in the event loop, and only then
// are the overlays counted. Without the middle step a pending overlay could reach the next row.
void TestCaptureCopy::cleanup() {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(visible_overlays().isEmpty());
}

void TestCaptureCopy::start_window(const main_window::RunOptions& options) {
    window = std::make_unique<MainWindow>(QString(), options);
    MainWindowTestAccess::use_grabbers(*window, [this] { return screens.grabber(); });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// Gives back false on a time-out instead of using QVERIFY, since a failing macro would leave just
// this helper and let the test run on. Callers wrap it in QVERIFY.
bool TestCaptureCopy::capture(const QString& text, bool copied) {
    set_env("FAKE_TESSERACT_TEXT", text);
    if (copied)
        window->begin_copied_selection();
    else
        window->begin_selection();
    if (!QTest::qWaitFor([] { return visible_overlays().size() == 1; }, 10000))
        return false;
    ScreenOverlay* const overlay = visible_overlays().first();
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(overlay, QPoint(101, 101));
    QTest::mouseMove(overlay, QPoint(300, 160));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 160));
    CaptureFlow& flow = MainWindowTestAccess::flow(*window);
    // Both conditions are needed: either one alone could hold while the capture is still selecting
    // or still reading, and the clipboard would be looked at too early.
    return QTest::qWaitFor([&] { return !flow.selecting() && !flow.reading(); }, 30000);
}

QString TestCaptureCopy::status() const {
    return window->findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
}

void TestCaptureCopy::captures_go_on_the_clipboard_data() {
    QTest::addColumn<bool>("for_the_run");    // --copy at start
    QTest::addColumn<bool>("first_copied");   // the first asked for as a copied capture
    QTest::addColumn<QString>("after_first"); // the clipboard after each capture
    QTest::addColumn<QString>("after_second");
    QTest::addRow("--copy: each capture's own text") << true << false << "First capture"
                                                     << "Second capture";
    // The expected clipboard is the untouched text both times, which also makes the test expect
    // the character count as the status.
    QTest::addRow("without it: the clipboard is the user's")
        << false << false << UNTOUCHED << UNTOUCHED;
    // The copy belongs to the one request: the second capture is asked for plainly, so the
    // clipboard must still hold the first text after it.
    QTest::addRow("--capture --copy handed over: that capture only")
        << false << true << "First capture"
        << "First capture";
}

void TestCaptureCopy::captures_go_on_the_clipboard() {
    QFETCH(bool, for_the_run);
    QFETCH(bool, first_copied);
    QFETCH(QString, after_first);
    QFETCH(QString, after_second);
    main_window::RunOptions options;
    options.copy_captures = for_the_run;
    start_window(options);
    QVERIFY(capture(QStringLiteral("First capture"), first_copied));
    QCOMPARE(QGuiApplication::clipboard()->text(), after_first);
    // An uncopied capture shows the count, here 5 + 1 + 7 = 13 for "First capture"; a copied one
    // shows the copy message instead.
    QCOMPARE(status(),
             after_first == UNTOUCHED ? QStringLiteral("13 / 10,000 characters") : COPIED);
    QVERIFY(capture(QStringLiteral("Second capture")));
    QCOMPARE(QGuiApplication::clipboard()->text(), after_second);
    // The box holds both, as always.
    QCOMPARE(window->findChild<QPlainTextEdit*>()->toPlainText(),
             QStringLiteral("First capture\n\nSecond capture"));
}

// The second request starts no selection of its own but marks the one under way as copied. The
// window runs without the copy option, so the text can reach the clipboard only through that
// request.
void TestCaptureCopy::copied_request_during_a_selection_copies_that_one() {
    start_window({});
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("Under way"));
    window->begin_selection();
    QTRY_COMPARE(visible_overlays().size(), 1);
    // The desktop shortcut pressed again while the overlay is up.
    window->begin_copied_selection();
    ScreenOverlay* const overlay = visible_overlays().first();
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(overlay, QPoint(101, 101));
    QTest::mouseMove(overlay, QPoint(300, 160));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 160));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("Under way"),
                              30000);
}

// With copying on for the whole run, an empty result must neither clear the clipboard nor claim a
// copy: the status names the missing text instead of the copy message.
void TestCaptureCopy::nothing_read_leaves_the_clipboard_alone() {
    main_window::RunOptions options;
    options.copy_captures = true;
    start_window(options);
    QVERIFY(capture(QString()));
    QCOMPARE(QGuiApplication::clipboard()->text(), UNTOUCHED);
    QCOMPARE(status(), QStringLiteral("No text was recognized in that area."));
}

QTEST_MAIN(TestCaptureCopy)
#include "test_capture_copy.moc"
