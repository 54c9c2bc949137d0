// One capture through the real window: a request, the delay before the
// screens are frozen, the drag on the overlay, recognition with a fake
// Tesseract and its messages, and the Tesseract started while the user drags.
#include "fake_screens.h"
#include "fake_tesseract.h"
#include "main_window/reading_progress.h"
#include "main_window/window.h"
#include "main_window/window_p.h"
#include "modal_boxes.h"
#include "ocr_engine/engine.h"
#include "ocr_engine/pipeline.h"
#include "selection_overlay/overlay.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace ocr_engine;
using namespace fake_tesseract;
using fake_screens::visible_overlays;
using modal_boxes::on_next_modal;
using test_support::set_env;

namespace {

// The well-behaved fake, set for each row by init(). Tests that need a hanging or stubborn one put
// another script in TESSERACT_CMD before they open a selection.
const QString FAKE = QStringLiteral(TARNBECK_FAKES_DIR "/fake-tesseract.sh");
const QString STUBBORN = QStringLiteral(TARNBECK_FAKES_DIR "/capture-stubborn-tesseract.sh");
const QString NEVER_READS = QStringLiteral(TARNBECK_FAKES_DIR "/tesseract-never-reads.sh");
const QString READS_THEN_HANGS =
    QStringLiteral(TARNBECK_FAKES_DIR "/tesseract-reads-then-hangs.sh");
// Set in the environment of this program run as its own child, see run_child.
constexpr auto CHILD_VARIABLE = "TARNBECK_CAPTURE_FLOW_CHILD";
const QString COUNT_ZERO = QStringLiteral("0 / 10,000 characters");
const QString READING = QStringLiteral("Reading text from the selected area...");

// The ways request() can ask for a selection: a click on the window's button, the hotkey's signal,
// or a direct call of begin_selection().
enum class Request { button, hotkey, call };

// Wall-clock time, because it is compared with the "at" times that the fake logs from a process of
// its own. Times taken within this program use the test's `clock` instead; the two must not be
// mixed.
qint64 wall_clock_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// A white primary screen.
QList<selection_overlay::ScreenGrab> white_screen() {
    QPixmap frozen(QGuiApplication::primaryScreen()->geometry().size());
    frozen.fill(Qt::white);
    return fake_screens::primary_screen(frozen);
}

// A primary screen whose every pixel differs from its neighbours, so two
// crops of one size are never alike.
QList<selection_overlay::ScreenGrab> patterned_screen() {
    // Red follows x, green follows y and blue mixes both, each cut to its low eight bits. For
    // example, the pixel at (300, 10) gets red 44, green 10 and blue 182, from 2100 + 130 = 2230.
    QImage frozen(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
    for (int y = 0; y < frozen.height(); ++y)
        for (int x = 0; x < frozen.width(); ++x)
            frozen.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255));
    return fake_screens::primary_screen(QPixmap::fromImage(frozen));
}

// What Tesseract is sent for a delivered crop.
QByteArray sent_for(const QImage& crop) {
    // Goes through the engine's own steps in their order, so the result can be compared byte for
    // byte with the file the fake kept of its input, see image_of().
    return encode_pgm(preprocess(image_from_qimage(crop)));
}

// The processes of first runs (no options) that were handed an image.
QList<qint64> first_pass_pids(const QString& log) {
    // Joins two kinds of log line by pid: "start" lines tell the arguments, "image" lines tell who
    // was handed a picture. A spare that was started but never used has no image line and drops
    // out, and a block-mode run fails the exact comparison of arguments. The result is in the
    // order of the images.
    QList<qint64> first_runs;
    for (const QByteArray& line : log_lines(log, "start"))
        if (field(line, "args") == "stdin stdout txt tsv")
            first_runs << field(line, "pid").toLongLong();
    QList<qint64> pids;
    for (const QByteArray& line : log_lines(log, "image"))
        if (const qint64 pid = field(line, "pid").toLongLong(); first_runs.contains(pid))
            pids << pid;
    return pids;
}

// What expect_box() saw of a message box while it was open. `shown` stays false when no box came,
// so a test can also prove the absence of one.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool parent_is_window = false;
    QString status_meanwhile;
};

// What the window looked like while it let events run before recognition.
struct Probe {
    // Stays false when the window never ran events after showing itself. The defaults of the last
    // two fields are the opposite of what the tests hope for, so a probe that did not run cannot
    // pass for a good result.
    bool ran = false;
    QString status;
    QString box;
    bool window_visible = false;
    bool window_holds_session = true;
};

// One freezing of the screens, appended by the callback that init() sets. `at_ns` is read from the
// test's `clock`, so it can be compared with `hidden_at_ns`.
struct Grab {
    qint64 at_ns = 0;
    bool window_visible = true;
};

} // namespace

// Each row runs against a new window from init(), with faked screens and a fake Tesseract that
// logs its starts and the images it gets. Most tests go through open_selection() and then drag()
// or press_and_rest(), and compare the window's state with that log. The object is also the
// window's event filter, which notes when the window hides and takes the probe when it shows
// again.
class TestCaptureFlow : public QObject {
    Q_OBJECT
public:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void requests_during_a_selection_start_nothing_data();
    void requests_during_a_selection_start_nothing();
    void screens_are_grabbed_after_the_window_left();
    void window_off_screen_is_not_waited_for_data();
    void window_off_screen_is_not_waited_for();
    void request_with_a_box_open_starts_nothing_data();
    void request_with_a_box_open_starts_nothing();
    void closing_during_a_selection_ends_it_data();
    void closing_during_a_selection_ends_it();
    void selection_waits_for_a_later_grab();
    void focus_after_the_selection_data();
    void focus_after_the_selection();
    void minimised_window_comes_back_restored_data();
    void minimised_window_comes_back_restored();
    void failed_grab_says_why_data();
    void failed_grab_says_why();
    void cancel_leaves_the_box_untouched_data();
    void cancel_leaves_the_box_untouched();
    void capture_appends_the_text_data();
    void capture_appends_the_text();
    void blank_first_run_retries_once_data();
    void blank_first_run_retries_once();
    void ocr_unavailable_shows_critical_box();
    void other_failure_shows_warning_data();
    void other_failure_shows_warning();
    void stuck_tesseract_ends_at_the_time_limit_data();
    void stuck_tesseract_ends_at_the_time_limit();
    void window_repaints_while_reading();
    void input_while_reading_is_handled_at_once();
    void close_while_reading_ends_the_recognition();
    void progress_shows_after_a_second_and_goes_with_the_text();
    void stop_while_reading_leaves_the_box_data();
    void stop_while_reading_leaves_the_box();
    void request_while_reading_is_taken_up_once_data();
    void request_while_reading_is_taken_up_once();
    void request_just_before_reading_waits_for_it();
    void session_is_deleted_in_the_event_loop_data();
    void session_is_deleted_in_the_event_loop();

    void capture_uses_the_process_started_with_the_selection();
    void waiting_process_ends_with_the_selection_data();
    void waiting_process_ends_with_the_selection();
    void killed_waiting_process_is_replaced();
    void end_of_program_ends_the_waiting_process_data();
    void end_of_program_ends_the_waiting_process();

    void release_after_a_rest_takes_the_run_ahead_data();
    void release_after_a_rest_takes_the_run_ahead();
    void moving_on_ends_the_run_ahead();
    void ending_during_a_run_ahead_leaves_nothing_data();
    void ending_during_a_run_ahead_leaves_nothing();
    void wiggle_reads_nothing_ahead_data();
    void wiggle_reads_nothing_ahead();
    void resting_on_the_same_crop_again_starts_nothing_data();
    void resting_on_the_same_crop_again_starts_nothing();

private:
    // Reads the label by its object name. It uses the window without a check, as do the other
    // accessors here, so none of them may be called once a test has destroyed the window.
    QString status() const;
    // The window's pre-started Tesseract, 0 when none waits.
    qint64 waiting_pid() const;
    QPlainTextEdit* box() const;
    bool open_selection();
    ScreenOverlay* overlay() const;
    // A left drag of `hold_ms` with the event loop running, held before the
    // selection is big enough to be read ahead; then, unless told otherwise,
    // a wait until the text read from the release has arrived.
    enum class Then { wait_for_text, go_on };
    void drag(QPoint from, QPoint to, int hold_ms = 0, Then then = Then::wait_for_text);
    bool reading() const;
    void request(Request how);
    void use_fake(const QString& text, const QString& psm6_text = {});
    // The window's speculative run, 0 when there is none.
    qint64 run_ahead_pid() const;
    // Presses at `from`, moves to `to` and waits until the pointer's rest has
    // handed the crop to a run ahead; that run's pid, 0 if none came.
    qint64 press_and_rest(QPoint from, QPoint to);
    // Keeps each delivered crop in `delivered`.
    void keep_delivered();
    // Where the fake keeps each run's image.
    QByteArray image_of(qint64 pid) const;
    QList<QImage> delivered;
    void expect_box(SeenBox& seen);
    // A new window, whose engine reads the environment as it is now.
    void renew_window();
    // The pids the fake logged as it started.
    QList<qint64> logged_pids() const;

    // Created by renew_window() and destroyed by cleanup(). One row destroys it earlier, so code
    // that runs after that has to check the pointer first.
    std::unique_ptr<MainWindow> window;
    QTemporaryDir scratch;
    QString log;
    QByteArray saved_path;
    // Started once in initTestCase() and not restarted, so the times of hiding, grabbing and
    // arriving text share one starting point.
    QElapsedTimer clock;
    // -1 until the window has been hidden. renew_window() leaves it alone; init() resets it.
    qint64 hidden_at_ns = -1;
    QList<Grab> grabs;
    fake_screens::Screens screens;
    // True only around the mouse release in drag(), so a window shown at another time, such as at
    // its creation, takes no probe.
    bool probe_armed = false;
    bool probe_requests = false; // the probe also asks for a selection
    Probe probe;
    // Set by open_selection(). It turns null by itself when the session is deleted, which is how a
    // test can tell the moment of deletion.
    QPointer<SelectionSession> watched_session;
};

// Only watches: the result is that of the base class, so the window still gets its events. The
// Hide branch keeps the time of the latest hiding, and the Show branch takes at most one probe for
// each arming.
bool TestCaptureFlow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window.get() && event->type() == QEvent::Hide)
        hidden_at_ns = clock.nsecsElapsed();
    if (watched == window.get() && event->type() == QEvent::Show && probe_armed) {
        // Disarmed before the timer is posted, so a second Show event during the same release
        // cannot post another probe and overwrite the first.
        probe_armed = false;
        // Posted from inside the handler: runs only when it lets events run.
        QTimer::singleShot(0, this, [this] {
            probe.ran = true;
            probe.status = status();
            probe.box = box()->toPlainText();
            probe.window_visible = window->isVisible();
            probe.window_holds_session = MainWindowTestAccess::session(*window) != nullptr;
            // The request comes last, after the fields are filled, so that it cannot change what
            // the probe reports.
            if (probe_requests)
                window->begin_selection();
        });
    }
    return QObject::eventFilter(watched, event);
}

void TestCaptureFlow::initTestCase() {
    QVERIFY(scratch.isValid());
    // Some tests point PATH at an empty directory so that no Tesseract can be found. init() and
    // cleanup() put this value back, even when such a test stops halfway.
    saved_path = qgetenv("PATH");
    clock.start();
    QVERIFY(QGuiApplication::primaryScreen());
}

// Runs before each row, not just each test function. The environment is set before renew_window()
// builds the window, so that its engine finds this row's settings.
void TestCaptureFlow::init() {
    unset_variables();
    qunsetenv("TARNBECK_TESSERACT_TIMEOUT");
    qputenv("PATH", saved_path);
    // The file is named after the test function, so the rows of one function share it. It is
    // removed at the start of each row, or counts of starts and images would include the previous
    // row's.
    log = scratch.filePath(QStringLiteral("%1.log").arg(QTest::currentTestFunction()));
    QFile::remove(log);
    set_env("FAKE_TESSERACT_LOG", log);
    set_env("TESSERACT_CMD", FAKE);
    // The doubled backslash puts a backslash and an f into the variable, not a form feed. The text
    // expected in the box is plain "Hello world".
    use_fake(QStringLiteral("Hello world\\f"));
    // Emptied and made again, because image_of() takes the presence of a file as proof that a run
    // got an image. A file from an earlier row whose pid came up again would mislead it.
    QDir(scratch.filePath(QStringLiteral("images"))).removeRecursively();
    QDir(scratch.path()).mkdir(QStringLiteral("images"));
    set_env("FAKE_TESSERACT_INPUT_DIR", scratch.filePath(QStringLiteral("images")));
    delivered.clear();

    grabs.clear();
    hidden_at_ns = -1;
    probe = {};
    probe_armed = false;
    probe_requests = false;
    screens = fake_screens::Screens();
    // The callback looks at the window at the moment of the grab. It checks the pointer first, as
    // it is installed before the window of this row exists.
    screens.with(white_screen()).on_grab([this] {
        grabs.append({clock.nsecsElapsed(), window && window->isVisible()});
    });

    renew_window();
}

void TestCaptureFlow::renew_window() {
    // Taken down before the next one is built. Assigning straight away would create the new window
    // while the old one and its processes were still there.
    window.reset();
    window = std::make_unique<MainWindow>();
    // The lambda asks `screens` when it is called, so it follows changes a test makes after the
    // window was built, such as a patterned screen or a failing grab.
    MainWindowTestAccess::use_grabbers(*window, [this] { return screens.grabber(); });
    window->installEventFilter(this);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

QList<qint64> TestCaptureFlow::logged_pids() const {
    QList<qint64> pids;
    for (const QByteArray& line : log_lines(log, "start"))
        pids << field(line, "pid").toLongLong();
    return pids;
}

// Destroying the window must end its processes and overlays; the checks after it apply that to
// each test, including those that stop early. Deferred deletions are run by hand because no event
// loop is running between rows.
void TestCaptureFlow::cleanup() {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(visible_overlays().isEmpty());
    qputenv("PATH", saved_path);
    // Whatever a test did, no Tesseract of it outlives it.
    QCOMPARE(child_processes(), QList<qint64>{});
}

QString TestCaptureFlow::status() const {
    const auto* const label = window->findChild<QLabel*>(QStringLiteral("statusLabel"));
    return label->text();
}

qint64 TestCaptureFlow::waiting_pid() const {
    return EngineTestAccess::prestarted_pid(MainWindowTestAccess::engine(*window));
}

qint64 TestCaptureFlow::run_ahead_pid() const {
    return EngineTestAccess::speculation_pid(MainWindowTestAccess::engine(*window));
}

// Returns with the left button still down; the caller moves on, releases or ends the selection. 0
// stands for no single overlay or for a time-out, so callers check for a positive pid.
qint64 TestCaptureFlow::press_and_rest(QPoint from, QPoint to) {
    ScreenOverlay* const target = overlay();
    if (!target)
        return 0;
    // Both values are taken before the press, so that an earlier run or an earlier image in the
    // log is not mistaken for the new one.
    const qint64 before = run_ahead_pid();
    const qsizetype images = log_lines(log, "image").size();
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QTest::mouseMove(target, to);
    // The pid alone is not enough: the process exists before it has received its picture. Waiting
    // for one more image line makes sure the crop has been handed over when this returns.
    if (!QTest::qWaitFor([&] {
            return run_ahead_pid() != 0 && run_ahead_pid() != before &&
                   log_lines(log, "image").size() > images;
        }))
        return 0;
    return run_ahead_pid();
}

void TestCaptureFlow::keep_delivered() {
    // Needs the session of the current selection, so it is called after open_selection(). The
    // connection ends with that session, and a later selection needs a call of its own.
    connect(watched_session.data(), &SelectionSession::captured, this,
            [this](const QImage& image) { delivered << image; });
}

// Empty when the run got no image, which callers use to tell a spare process from one that did
// work.
QByteArray TestCaptureFlow::image_of(qint64 pid) const {
    QFile file(scratch.filePath(QStringLiteral("images/%1.pgm").arg(pid)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QPlainTextEdit* TestCaptureFlow::box() const {
    return window->findChild<QPlainTextEdit*>();
}

bool TestCaptureFlow::open_selection() {
    // Returns before the overlays are up, since the grab comes later from the event loop; hence
    // the wait. The session is fetched after it, and a missing one counts as failure too.
    window->begin_selection();
    if (!QTest::qWaitFor([] { return !visible_overlays().isEmpty(); }))
        return false;
    watched_session = MainWindowTestAccess::session(*window);
    return watched_session != nullptr;
}

// Null unless exactly one overlay is visible, so a second one left open by mistake makes the
// callers fail rather than act on the wrong one.
ScreenOverlay* TestCaptureFlow::overlay() const {
    const QList<ScreenOverlay*> shown = visible_overlays();
    return shown.size() == 1 ? shown.first() : nullptr;
}

bool TestCaptureFlow::reading() const {
    return MainWindowTestAccess::flow(*window).reading();
}

// Press, a move of one pixel each way, an optional pause, the move to the end and the release. A
// drag too small to deliver a crop cancels instead; then reading() is already false and the wait
// for the text ends at once.
void TestCaptureFlow::drag(QPoint from, QPoint to, int hold_ms, Then then) {
    ScreenOverlay* const target = overlay();
    QVERIFY(target);
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    // Held on a selection too small to deliver, so the pause is no rest worth
    // reading ahead.
    QTest::mouseMove(target, from + QPoint(1, 1));
    if (hold_ms > 0)
        QTest::qWait(hold_ms);
    QTest::mouseMove(target, to);
    // Armed for the release alone, as that is when the window shows itself again. Disarming
    // afterwards keeps a later Show event from taking a probe if this release caused none.
    probe_armed = true;
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
    probe_armed = false;
    if (then == Then::wait_for_text)
        QTRY_VERIFY_WITH_TIMEOUT(!reading(), 30000);
}

// Makes the request without waiting for its effect, so tests can put several close together or
// check what changed at once.
void TestCaptureFlow::request(Request how) {
    if (how == Request::call) {
        window->begin_selection();
        return;
    }
    if (how == Request::hotkey) {
        // Emits the hotkey's signal directly. No key is pressed, so the test does not depend on
        // the desktop handing global shortcuts to this program.
        Q_EMIT MainWindowTestAccess::hotkey(*window)->triggered();
        return;
    }
    // Found by the beginning of its text. click() acts on the button itself, so it also works
    // while the window is hidden, where a real mouse could not reach it.
    for (QPushButton* const button : window->findChildren<QPushButton*>())
        if (button->text().startsWith(QStringLiteral("Select Screen Area")))
            button->click();
}

// Sets both texts each time: leaving out the second one clears what an earlier call had set for
// block mode.
void TestCaptureFlow::use_fake(const QString& text, const QString& psm6_text) {
    set_env("FAKE_TESSERACT_TEXT", text);
    set_env("FAKE_TESSERACT_PSM6_TEXT", psm6_text);
}

// Must be called before the step that opens the box. `seen` is kept by reference and has to live
// until the box has come or the test ends.
void TestCaptureFlow::expect_box(SeenBox& seen) {
    on_next_modal(window.get(), [this, &seen](QWidget* modal) {
        auto* const message = qobject_cast<QMessageBox*>(modal);
        // Another kind of modal window leaves `shown` false, so a test waiting for a message box
        // fails instead of reading wrong fields.
        if (!message)
            return;
        seen.shown = true;
        seen.title = message->windowTitle();
        seen.text = message->text();
        seen.icon = message->icon();
        seen.buttons = message->standardButtons();
        seen.parent_is_window = message->parentWidget() == window.get();
        // Read while the box is open, because the status may change again once it is closed: the
        // failure tests expect the reading message here and the character count afterwards.
        seen.status_meanwhile = status();
    });
}

// ---- One selection at a time ----------------------------------------------

void TestCaptureFlow::requests_during_a_selection_start_nothing_data() {
    QTest::addColumn<Request>("first");
    QTest::addColumn<Request>("second");
    // -1: once the overlays are shown.
    QTest::addColumn<int>("second_after_ms");
    QTest::addRow("hotkey twice at once") << Request::hotkey << Request::hotkey << 0;
    QTest::addRow("hotkey twice 150 ms apart") << Request::hotkey << Request::hotkey << 150;
    QTest::addRow("button, then hotkey") << Request::button << Request::hotkey << 50;
    QTest::addRow("hotkey while the overlays are shown")
        << Request::hotkey << Request::hotkey << -1;
    QTest::addRow("button while the overlays are shown")
        << Request::hotkey << Request::button << -1;
}

// The second request comes either within the delay before the grab, or once the overlays are up.
// In both cases there must be one grab, one session and one Tesseract at the end, with status and
// text as before.
void TestCaptureFlow::requests_during_a_selection_start_nothing() {
    QFETCH(Request, first);
    QFETCH(Request, second);
    QFETCH(int, second_after_ms);
    box()->setPlainText(QStringLiteral("kept"));
    const QString count = status();

    request(first);
    // Checked without waiting: the window has to leave within the request itself, before the delay
    // begins.
    QVERIFY(!window->isVisible());
    if (second_after_ms >= 0) {
        QTest::qWait(second_after_ms);
        request(second);
        QTRY_VERIFY(!visible_overlays().isEmpty());
    } else {
        QTRY_VERIFY(!visible_overlays().isEmpty());
        // Compared around the request, since a refused request must not replace the waiting
        // process either.
        const qint64 waiting = waiting_pid();
        request(second);
        QCOMPARE(waiting_pid(), waiting);
    }
    // Long enough for a second session's delay to have run out.
    QTest::qWait(400);
    QCOMPARE(grabs.size(), 1);
    QCOMPARE(visible_overlays().size(), 1);
    QCOMPARE(window->findChildren<SelectionSession*>().size(), 1);
    QVERIFY(!window->isVisible());
    QCOMPARE(status(), count);
    // The text was set before the first request, so any change here would come from one of the two
    // requests.
    QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
    // At most one Tesseract waits.
    QCOMPARE(log_lines(log, "start").size(), 1);
    QCOMPARE(child_processes().size(), 1);

    QTest::keyClick(overlay(), Qt::Key_Escape);
    QCOMPARE(status(), QStringLiteral("Selection cancelled."));
}

void TestCaptureFlow::screens_are_grabbed_after_the_window_left() {
    QVERIFY(open_selection());
    QCOMPARE(grabs.size(), 1);
    QVERIFY(!grabs[0].window_visible);
    // Rules out the initial -1, with which the comparison of times below would succeed even if no
    // Hide event had come.
    QVERIFY(hidden_at_ns >= 0);
    QVERIFY2(grabs[0].at_ns > hidden_at_ns,
             qPrintable(QStringLiteral("grabbed %1 ms after hiding")
                            .arg(double(grabs[0].at_ns - hidden_at_ns) / 1e6)));
    QTest::keyClick(overlay(), Qt::Key_Escape);
}

void TestCaptureFlow::window_off_screen_is_not_waited_for_data() {
    QTest::addColumn<bool>("minimised");
    QTest::addRow("hidden, as after a capture asked from the desktop") << false;
    QTest::addRow("minimised") << true;
}

void TestCaptureFlow::window_off_screen_is_not_waited_for() {
    QFETCH(bool, minimised);
    if (minimised)
        window->showMinimized();
    else
        window->hide();
    // Waits for the state to be reached, as the window system may take a while to minimise. A
    // request made before that would still find the window on the screen.
    QTRY_VERIFY(minimised ? window->isMinimized() : !window->isVisible());
    request(Request::call);
    // The grab is the next thing the event loop does: no pause first.
    QCoreApplication::processEvents();
    QCOMPARE(grabs.size(), 1);
    QTRY_VERIFY(overlay());
    QTest::keyClick(overlay(), Qt::Key_Escape);
    QCOMPARE(status(), QStringLiteral("Selection cancelled."));
}

void TestCaptureFlow::request_with_a_box_open_starts_nothing_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<Request>("how");
    QTest::addRow("tips, hotkey") << "tips" << Request::hotkey;
    QTest::addRow("tips, button") << "tips" << Request::button;
    QTest::addRow("AI report, hotkey") << "report" << Request::hotkey;
    QTest::addRow("OCR unavailable, hotkey") << "unavailable" << Request::hotkey;
}

// The request is made from inside the box's own handler, so the box is certain to be open. The
// tips and the report are opened by direct calls, the third box by a capture that finds no
// Tesseract.
void TestCaptureFlow::request_with_a_box_open_starts_nothing() {
    QFETCH(QString, box);
    QFETCH(Request, how);
    const QTemporaryDir empty;
    // Both ways to a program are closed: the configured path does not exist and PATH leads to an
    // empty directory. `empty` is declared outside this block because its directory has to last
    // until the capture.
    if (box == u"unavailable") {
        set_env("TESSERACT_CMD", scratch.filePath(QStringLiteral("no-such/tesseract")));
        set_env("PATH", empty.path());
    }
    // The starting values are those of a failed test, and -1 marks a handler that has not got as
    // far as counting. Waiting for a count of 0 or more therefore also waits for the handler's 400
    // ms.
    bool seen = false;
    qsizetype grabs_meanwhile = -1;
    bool window_shown = false;
    bool box_still_open = false;
    bool session_meanwhile = true;
    // In place before the box is opened, so it works whether the opening call returns at once or
    // only after the box is closed.
    on_next_modal(window.get(), [&](QWidget* modal) {
        seen = true;
        // In the row without Tesseract a grab has already been made by the selection that led to
        // the box. Subtracting the earlier number leaves only grabs caused by the request.
        const qsizetype before = grabs.size();
        request(how);
        QTest::qWait(400); // past the delay a selection would have had
        grabs_meanwhile = grabs.size() - before;
        window_shown = window->isVisible() && visible_overlays().isEmpty();
        box_still_open = QApplication::activeModalWidget() == modal && modal->isVisible();
        session_meanwhile = MainWindowTestAccess::session(*window) != nullptr;
    });
    if (box == u"tips") {
        window->show_tips();
    } else if (box == u"report") {
        window->check_ai_signs();
    } else {
        QVERIFY(open_selection());
        drag({100, 100}, {400, 180});
    }
    QTRY_VERIFY(seen);
    QTRY_VERIFY(grabs_meanwhile >= 0);
    QCOMPARE(grabs_meanwhile, 0);
    QVERIFY(window_shown);
    QVERIFY(box_still_open);
    QVERIFY(!session_meanwhile);
    // The request was dropped, not kept for later.
    QTest::qWait(400);
    QVERIFY(visible_overlays().isEmpty());
    QVERIFY(window->isVisible());
}

void TestCaptureFlow::closing_during_a_selection_ends_it_data() {
    QTest::addColumn<bool>("during_delay");
    QTest::addRow("overlays up") << false;
    QTest::addRow("during the delay before the grab") << true;
}

// Closing must end the selection in either phase. Session, overlays and process are checked right
// after close(), without letting events run, so ending them cannot be left to the event loop; only
// the deletion of the overlays may be.
void TestCaptureFlow::closing_during_a_selection_ends_it() {
    QFETCH(bool, during_delay);
    if (during_delay)
        request(Request::hotkey);
    else
        QVERIFY(open_selection());
    const QList<ScreenOverlay*> visible = visible_overlays();
    // Guarded pointers, taken while the overlays still exist. They turn null when the objects go,
    // which shows that the overlays were deleted and not just hidden. During the delay the list is
    // empty.
    const QList<QPointer<ScreenOverlay>> shown(visible.begin(), visible.end());
    QVERIFY(window->close());
    QVERIFY(visible_overlays().isEmpty());
    QCOMPARE(MainWindowTestAccess::session(*window), nullptr);
    QCOMPARE(waiting_pid(), 0);
    QCOMPARE(child_processes(), QList<qint64>{});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& overlay : shown)
        QVERIFY(overlay.isNull());
    // Nothing wakes up later: no grab, no overlay, no window.
    QTest::qWait(400);
    // Closed during the delay, the selection never reaches its grab; with the overlays up, its one
    // grab lies before the close.
    QCOMPARE(grabs.size(), during_delay ? 0 : 1);
    QVERIFY(visible_overlays().isEmpty());
    QVERIFY(!window->isVisible());
    QCOMPARE(window->findChildren<SelectionSession*>().size(), 0);
}

void TestCaptureFlow::focus_after_the_selection_data() {
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("in_box");
    QTest::addRow("text goes to the box") << "text" << true;
    QTest::addRow("cancel returns to the button") << "cancel" << false;
    QTest::addRow("no text returns to the button") << "empty" << false;
}

void TestCaptureFlow::focus_after_the_selection() {
    QFETCH(QString, outcome);
    QFETCH(bool, in_box);
    box()->setPlainText(QStringLiteral("first line\nsecond line"));
    // The cursor starts at the top, so that its place afterwards tells whether text was appended:
    // at the end after a capture, still at the start otherwise.
    QTextCursor top = box()->textCursor();
    top.movePosition(QTextCursor::Start);
    box()->setTextCursor(top);
    QPushButton* clear = nullptr;
    for (QPushButton* const button : window->findChildren<QPushButton*>())
        if (button->text() == u"Clear")
            clear = button;
    QVERIFY(clear);
    window->activateWindow();
    clear->setFocus(Qt::MouseFocusReason);
    // The focus must really be on the button before the selection begins, or there would be
    // nothing to return to. It is waited for, since activating the window takes effect later.
    QTRY_COMPARE(QApplication::focusWidget(), clear);
    // Both runs must come out blank. With text from block mode the capture would succeed after all
    // and the focus would go to the box.
    if (outcome == u"empty")
        use_fake(QStringLiteral(" \\n\\f"), QStringLiteral(" \\f"));

    QVERIFY(open_selection());
    if (outcome == u"cancel")
        QTest::keyClick(overlay(), Qt::Key_Escape);
    else
        drag({100, 100}, {400, 180});

    // The cast is needed because the two branches have different pointer types, and the
    // conditional operator must settle on their common base.
    QWidget* const expected = in_box ? static_cast<QWidget*>(box()) : clear;
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    if (in_box) {
        QVERIFY(box()->textCursor().atEnd());
        QVERIFY(box()->toPlainText().endsWith(QStringLiteral("Hello world")));
    } else {
        QVERIFY(box()->textCursor().atStart());
    }
}

void TestCaptureFlow::minimised_window_comes_back_restored_data() {
    QTest::addColumn<bool>("capture");
    QTest::addRow("captured") << true;
    QTest::addRow("cancelled") << false;
}

// Both ways out of a selection must bring the window back in its normal state, not minimised as it
// was when the selection was asked for.
void TestCaptureFlow::minimised_window_comes_back_restored() {
    QFETCH(bool, capture);
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    QVERIFY(open_selection());
    if (capture)
        drag({100, 100}, {400, 180});
    else
        QTest::keyClick(overlay(), Qt::Key_Escape);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    QCOMPARE(box()->toPlainText(), capture ? QStringLiteral("Hello world") : QString());
}

// Some desktops answer a request for the screen only after a while. The fake holds its answer back
// until answer() is called, so the test decides how long the selection is without a picture.
void TestCaptureFlow::selection_waits_for_a_later_grab() {
    box()->setPlainText(QStringLiteral("kept"));
    use_fake(QStringLiteral("later\\f"));
    screens.answering_later();
    request(Request::hotkey);
    QTRY_VERIFY(screens.waiting());
    QVERIFY(visible_overlays().isEmpty());
    QVERIFY(!window->isVisible());
    // Still in progress while the desktop has not answered.
    request(Request::hotkey);
    request(Request::button);
    QTest::qWait(400);
    // Counts the requests to the grabber, not finished grabs. It shows that the two extra requests
    // were dropped although no overlay was visible yet.
    QCOMPARE(screens.asked(), 1);
    QVERIFY(visible_overlays().isEmpty());

    QVERIFY(screens.answer());
    // Compared without waiting: the overlay has to appear within the delivery of the answer, with
    // no second delay.
    QCOMPARE(visible_overlays().size(), 1);
    drag({100, 100}, {400, 180});
    QCOMPARE(box()->toPlainText(), QStringLiteral("kept\n\nlater"));
    QVERIFY(window->isVisible());
}

void TestCaptureFlow::failed_grab_says_why_data() {
    QTest::addColumn<bool>("later");
    QTest::addRow("failing at once") << false;
    QTest::addRow("failing after a while") << true;
}

// A grab may fail within the request or after a while. In both cases the window returns with the
// grabber's message word for word as its status, and no selection is left over.
void TestCaptureFlow::failed_grab_says_why() {
    QFETCH(bool, later);
    const QString message = QStringLiteral("The screen could not be shared: no portal answered.");
    box()->setPlainText(QStringLiteral("kept"));
    screens.failing(message);
    if (later)
        screens.answering_later();
    request(Request::button);
    if (later) {
        QTRY_VERIFY(screens.waiting());
        QVERIFY(screens.answer());
    }
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(status(), message);
    QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
    QVERIFY(visible_overlays().isEmpty());
    QCOMPARE(MainWindowTestAccess::session(*window), nullptr);
    // The Tesseract started for the selection went with it.
    QCOMPARE(waiting_pid(), 0);
    QCOMPARE(child_processes(), QList<qint64>{});

    // Idle again; a user's own cancel says so as ever.
    screens.failing({}).answering_later(false);
    QVERIFY(open_selection());
    QTest::keyClick(overlay(), Qt::Key_Escape);
    QCOMPARE(status(), QStringLiteral("Selection cancelled."));
}

// ---- Cancel ---------------------------------------------------------------

void TestCaptureFlow::cancel_leaves_the_box_untouched_data() {
    QTest::addColumn<bool>("escape");
    QTest::addRow("Escape") << true;
    QTest::addRow("drag under 3 pixels") << false;
}

void TestCaptureFlow::cancel_leaves_the_box_untouched() {
    // The small drag goes from (100, 100) to (101, 300): 200 pixels high but one wide. A single
    // side that is too short is enough to cancel.
    QFETCH(bool, escape);
    const QString typed = QStringLiteral("typed by the user\n\nsecond paragraph");
    box()->setPlainText(typed);
    QVERIFY(open_selection());
    if (escape)
        QTest::keyClick(overlay(), Qt::Key_Escape);
    else
        drag({100, 100}, {101, 300});
    QVERIFY(visible_overlays().isEmpty());
    QVERIFY(window->isVisible());
    QCOMPARE(status(), QStringLiteral("Selection cancelled."));
    QCOMPARE(box()->toPlainText(), typed);
    // The window shows again after a cancel too, so a probe may have run; it must not have seen
    // the message that belongs to a recognition.
    QVERIFY(!probe.ran || probe.status != READING);
    QCOMPARE(log_lines(log, "image").size(), 0);

    // Idle again: the next request starts a new selection.
    QVERIFY(open_selection());
    QCOMPARE(grabs.size(), 2);
    QTest::keyClick(overlay(), Qt::Key_Escape);
    QCOMPARE(box()->toPlainText(), typed);
}

// ---- Capture --------------------------------------------------------------

void TestCaptureFlow::capture_appends_the_text_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("expected");
    QTest::addRow("into an empty box")
        << QString() << QStringList{"Hello world\\f"} << "Hello world";
    // The line feed and form feed after the first text and the spaces before the second must not
    // reach the box. The parts are joined by one blank line, whatever white space surrounded them.
    QTest::addRow("second capture after a blank line")
        << QString() << QStringList{"first capture\\n\\f", "  second capture\\f"}
        << "first capture\n\nsecond capture";
    QTest::addRow("after the user's own text")
        << "typed" << QStringList{"read\\f"} << "typed\n\nread";
}

// Runs one capture for each entry in `results`, with the text carried over from one to the next.
// After each drag the probe tells what the user saw before the text arrived.
void TestCaptureFlow::capture_appends_the_text() {
    QFETCH(QString, before);
    QFETCH(QStringList, results);
    QFETCH(QString, expected);
    box()->setPlainText(before);
    qsizetype captures = 0;
    for (const QString& result : results) {
        use_fake(result);
        QVERIFY(open_selection());
        // Compared with the probe below. On the second capture it holds the first text, so a probe
        // left from the first capture, which saw an empty box, would not match.
        const QString box_before = box()->toPlainText();
        drag({100, 100}, {400, 180});
        ++captures;
        // Back on screen while Tesseract reads, saying so, nothing appended yet.
        QVERIFY(probe.ran);
        QCOMPARE(probe.status, READING);
        QVERIFY(probe.window_visible);
        QCOMPARE(probe.box, box_before);
        QVERIFY(window->isVisible());
        QVERIFY(visible_overlays().isEmpty());
    }
    QCOMPARE(box()->toPlainText(), expected);
    // The count covers the separator as well: "first capture", two line feeds and "second capture"
    // make 13 + 2 + 14 = 29.
    QCOMPARE(status(), QStringLiteral("%1 / 10,000 characters").arg(expected.size()));
    QCOMPARE(log_lines(log, "image").size(), results.size());
}

void TestCaptureFlow::blank_first_run_retries_once_data() {
    QTest::addColumn<QString>("psm6_text");
    QTest::addColumn<QString>("expected_box");
    QTest::addColumn<QString>("expected_status");
    // The status counts the whole box: "kept" with 4, the blank line with 2 and "block text" with
    // 10 characters give 16.
    QTest::addRow("block mode finds text") << "block text\\f"
                                           << "kept\n\nblock text"
                                           << "16 / 10,000 characters";
    QTest::addRow("nothing either time") << " \\n\\f"
                                         << "kept"
                                         << "No text was recognized in that area.";
}

// A first run that gives only white space is followed by one in block mode, and the log must show
// these two runs and no third, even when the second is blank as well.
void TestCaptureFlow::blank_first_run_retries_once() {
    QFETCH(QString, psm6_text);
    QFETCH(QString, expected_box);
    QFETCH(QString, expected_status);
    box()->setPlainText(QStringLiteral("kept"));
    use_fake(QStringLiteral(" \\n \\f"), psm6_text);
    QVERIFY(open_selection());
    const qint64 waiting = waiting_pid();
    QVERIFY(waiting > 0);
    drag({100, 100}, {400, 180}, 100);
    QCOMPARE(box()->toPlainText(), expected_box);
    QCOMPARE(status(), expected_status);
    QCOMPARE(run_arguments(log),
             (QStringList{"stdin stdout txt tsv", "stdin stdout --psm 6 txt tsv"}));
    // The first run has to be the process that was waiting since the selection opened. Only the
    // block-mode run needs a new start, as its arguments differ.
    QCOMPARE(field(log_lines(log, "start")[0], "pid").toLongLong(), waiting);
    QCOMPARE(waiting_pid(), 0);
}

// ---- Failures -------------------------------------------------------------

void TestCaptureFlow::ocr_unavailable_shows_critical_box() {
    const QTemporaryDir empty;
    set_env("TESSERACT_CMD", scratch.filePath(QStringLiteral("no-such/tesseract")));
    set_env("PATH", empty.path());

    SeenBox seen;
    // Set before the selection opens rather than before the drag, so that a box shown too early
    // would be caught by the check of `shown`.
    expect_box(seen);
    QVERIFY(open_selection());
    // Nothing could be started, and nothing said about it yet.
    QCOMPARE(waiting_pid(), 0);
    QCOMPARE(child_processes(), QList<qint64>{});
    QVERIFY(!seen.shown);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(status(), COUNT_ZERO);

    drag({100, 100}, {400, 180}, 50);
    QTRY_VERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("OCR unavailable"));
    QCOMPARE(seen.text, fake_tesseract::not_found_message());
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(seen.parent_is_window);
    QCOMPARE(seen.status_meanwhile, READING);
    // The reading message must not stay behind after the failure; the status goes back to the
    // count of the box, which is still empty.
    QCOMPARE(status(), COUNT_ZERO);
    QCOMPARE(box()->toPlainText(), QString());
    QVERIFY(window->isVisible());
}

void TestCaptureFlow::other_failure_shows_warning_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("named");
    QTest::addRow("non-zero exit") << QByteArray("FAKE_TESSERACT_EXIT") << "3"
                                   << "exit status 3: model exploded";
    QTest::addRow("crash") << QByteArray("FAKE_TESSERACT_CRASH") << "1"
                           << "Tesseract OCR crashed";
}

void TestCaptureFlow::other_failure_shows_warning() {
    QFETCH(QByteArray, variable);
    QFETCH(QString, value);
    QFETCH(QString, named);
    box()->setPlainText(QStringLiteral("kept"));
    // The name of the variable comes from the row, so one body serves both failures. The same name
    // is used below to switch the failure off again for the second capture.
    set_env(variable.constData(), value);
    set_env("FAKE_TESSERACT_STDERR", QStringLiteral("model exploded"));
    SeenBox seen;
    expect_box(seen);
    QVERIFY(open_selection());
    drag({100, 100}, {400, 180});
    QTRY_VERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("Text recognition failed"));
    // Looks for a part of the message only, so the rest of the wording may change without breaking
    // the test. On a mismatch the whole text is printed.
    QVERIFY2(seen.text.contains(named), qPrintable(seen.text));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QVERIFY(seen.parent_is_window);
    QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(status(), QStringLiteral("4 / 10,000 characters"));
    QVERIFY(window->isVisible());

    // Idle and usable: the next capture works.
    qunsetenv(variable.constData());
    qunsetenv("FAKE_TESSERACT_STDERR");
    QVERIFY(open_selection());
    drag({100, 100}, {400, 180});
    QCOMPARE(box()->toPlainText(), QStringLiteral("kept\n\nHello world"));
}

void TestCaptureFlow::stuck_tesseract_ends_at_the_time_limit_data() {
    QTest::addColumn<QString>("program");
    QTest::addRow("never reads its image") << NEVER_READS;
    QTest::addRow("reads, then never answers") << READS_THEN_HANGS;
}

// Neither fake ever answers, so only the time limit can end the run. The test checks that the user
// is told, that the box keeps its text and that the process is gone.
void TestCaptureFlow::stuck_tesseract_ends_at_the_time_limit() {
    QFETCH(QString, program);
    set_env("TESSERACT_CMD", program);
    qputenv("TARNBECK_TESSERACT_TIMEOUT", "1");
    // init() built its window before the limit was set. A new one makes sure that its engine was
    // created with the limit of one second in the environment.
    renew_window();
    box()->setPlainText(QStringLiteral("kept"));
    SeenBox seen;
    expect_box(seen);
    QVERIFY(open_selection());
    drag({100, 100}, {400, 180});
    QTRY_VERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("Text recognition failed"));
    QVERIFY2(seen.text.contains(QStringLiteral("Tesseract OCR did not finish within 1 second")),
             qPrintable(seen.text));
    QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(status(), QStringLiteral("4 / 10,000 characters"));
    QVERIFY(window->isVisible());
    const QList<qint64> pids = logged_pids();
    // One start in all: a run that was cut off counts as a failure and not as a blank result, so
    // no block-mode run follows it.
    QCOMPARE(pids.size(), 1);
    QVERIFY(!process_exists(pids[0]));
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestCaptureFlow::window_repaints_while_reading() {
    set_env("TESSERACT_CMD", READS_THEN_HANGS);
    set_env("FAKE_TESSERACT_SLEEP", QStringLiteral("1"));
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("slow text"));
    auto* const label = window->findChild<QLabel*>(QStringLiteral("statusLabel"));
    // Counts the paint events of the status label and passes them on, so the label is still drawn.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++paints;
            return QObject::eventFilter(watched, event);
        }
    } counter;
    QVERIFY(open_selection());
    drag({100, 100}, {400, 180}, 0, Then::go_on);
    // reading() is checked before anything else, because the rest means something only while the
    // fake is at work for its one second.
    QVERIFY(reading());
    QCOMPARE(status(), READING);
    label->installEventFilter(&counter);
    label->update();
    // Ends on a repaint or on the end of the reading, whichever comes first. If the window painted
    // only after the text was in, the next check fails with its message instead of waiting for a
    // time-out.
    QTRY_VERIFY(counter.paints > 0 || !reading());
    QVERIFY2(reading(), "the repaint waited for the text");
    label->removeEventFilter(&counter);
    QTRY_VERIFY_WITH_TIMEOUT(!reading(), 30000);
    QCOMPARE(box()->toPlainText(), QStringLiteral("slow text"));
}

// Uses Clear, the keyboard and Copy while the fake takes its second. The late text has to join
// what the box holds on arrival, not what it held at the release.
void TestCaptureFlow::input_while_reading_is_handled_at_once() {
    set_env("TESSERACT_CMD", READS_THEN_HANGS);
    set_env("FAKE_TESSERACT_SLEEP", QStringLiteral("1"));
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("read"));
    box()->setPlainText(QStringLiteral("old"));
    QVERIFY(open_selection());
    drag({100, 100}, {400, 180}, 0, Then::go_on);
    QVERIFY(reading());
    QCOMPARE(window->focusWidget(), box());
    // Clear, then type: each takes effect while Tesseract still works.
    for (QPushButton* const button : window->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Clear"))
            button->click();
    QCOMPARE(box()->toPlainText(), QString());
    // The box has the focus while it waits for the text.
    box()->setFocus();
    QTest::keyClicks(box(), QStringLiteral("typed"));
    QCOMPARE(box()->toPlainText(), QStringLiteral("typed"));
    QVERIFY(reading());
    // Emptied first, so that "typed" can have come only from the click on Copy that follows.
    QGuiApplication::clipboard()->clear();
    for (QPushButton* const button : window->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Copy"))
            button->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("typed"));
    // The text still arrives, after a blank line, with the cursor at its end.
    QTRY_VERIFY_WITH_TIMEOUT(!reading(), 30000);
    QCOMPARE(box()->toPlainText(), QStringLiteral("typed\n\nread"));
    // The cursor stands behind the last character, at 5 + 2 + 4 = 11: each line break counts as
    // one position.
    QCOMPARE(box()->textCursor().position(), box()->toPlainText().size());
}

void TestCaptureFlow::close_while_reading_ends_the_recognition() {
    set_env("TESSERACT_CMD", READS_THEN_HANGS);
    box()->setPlainText(QStringLiteral("kept"));
    SeenBox seen;
    expect_box(seen);
    QVERIFY(open_selection());
    drag({100, 100}, {400, 180}, 0, Then::go_on);
    // The fake's pid is known only from its log, so the test waits for the start line. Closing
    // earlier could leave the list empty and the process unchecked.
    QTRY_VERIFY(!logged_pids().isEmpty());
    QVERIFY(reading());
    // Without the cancel the fake would read for an hour, or until its limit.
    window->close();
    // Checked without running events: close() itself has to end the recognition and the process,
    // not a later callback.
    QVERIFY(!reading());
    QVERIFY(!seen.shown);
    QVERIFY(!window->isVisible());
    QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
    const QList<qint64> pids = logged_pids();
    QCOMPARE(pids.size(), 1);
    QVERIFY(!process_exists(pids[0]));
    QCOMPARE(child_processes(), QList<qint64>{});
    // Nothing left over starts a selection on the closed window.
    QTest::qWait(400);
    QVERIFY(visible_overlays().isEmpty());
    QCOMPARE(grabs.size(), 1);
}

// The fake takes three seconds, so there is time between the appearance of the progress and the
// arrival of the text to see both states.
void TestCaptureFlow::progress_shows_after_a_second_and_goes_with_the_text() {
    set_env("TESSERACT_CMD", READS_THEN_HANGS);
    set_env("FAKE_TESSERACT_SLEEP", QStringLiteral("3"));
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("late text"));
    auto* const progress = window->findChild<main_window::ReadingProgress*>();
    QVERIFY(progress);
    // Not at the start: only once the reading has gone on for a while.
    std::optional<bool> shown_at_start;
    // Connected before the drag, because the reading starts within the release and the signal
    // would be missed afterwards.
    connect(&MainWindowTestAccess::flow(*window), &CaptureFlow::reading_started, this,
            [&] { shown_at_start = progress->isVisible(); });
    QVERIFY(open_selection());
    drag({100, 100}, {400, 180}, 0, Then::go_on);
    QVERIFY(reading());
    QCOMPARE(shown_at_start, std::optional<bool>(false));
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 10000);
    QVERIFY(reading());
    // Waits for the text and then looks at the progress at once, so the two must change together
    // rather than one after the other.
    QTRY_COMPARE_WITH_TIMEOUT(box()->toPlainText(), QStringLiteral("late text"), 20000);
    QVERIFY(!progress->isVisible());
}

void TestCaptureFlow::stop_while_reading_leaves_the_box_data() {
    QTest::addColumn<bool>("by_escape");
    QTest::addRow("Escape in the window") << true;
    QTest::addRow("the Stop button") << false;
}

// The progress shows after a second with its Stop; either way of stopping
// ends the reading at once, with nothing added, no box and no process left.
void TestCaptureFlow::stop_while_reading_leaves_the_box() {
    QFETCH(bool, by_escape);
    set_env("TESSERACT_CMD", READS_THEN_HANGS);
    // Set before the selection, so the comparison after the stop shows both that nothing was
    // appended and that nothing was lost.
    box()->setPlainText(QStringLiteral("kept"));
    SeenBox seen;
    expect_box(seen);
    QVERIFY(open_selection());
    drag({100, 100}, {400, 180}, 0, Then::go_on);
    QTRY_VERIFY(!logged_pids().isEmpty());
    QVERIFY(reading());
    auto* const progress = window->findChild<main_window::ReadingProgress*>();
    QVERIFY(progress);
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 10000);
    const auto* const bar = progress->findChild<QProgressBar*>();
    QVERIFY(bar && !bar->accessibleName().isEmpty());
    if (by_escape) {
        window->activateWindow();
        // Qt matches shortcuts against the active window, so the key is sent only once the
        // activation has taken effect.
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(box(), Qt::Key_Escape);
    } else {
        auto* const stop = progress->findChild<QPushButton*>(QStringLiteral("stopButton"));
        QVERIFY(stop && stop->isVisible() && !stop->accessibleName().isEmpty());
        QTest::mouseClick(stop, Qt::LeftButton);
    }
    // No wait here: stopping takes effect within the key press or the click, and status, progress
    // and processes are all checked right after it.
    QVERIFY(!reading());
    QCOMPARE(status(), QStringLiteral("Reading stopped."));
    QVERIFY(!progress->isVisible());
    QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
    for (const qint64 pid : logged_pids())
        QVERIFY(!process_exists(pid));
    QCOMPARE(child_processes(), QList<qint64>{});
    // Nothing comes later: no box, no text, the status stays.
    QTest::qWait(300);
    QVERIFY(!seen.shown);
    QCOMPARE(status(), QStringLiteral("Reading stopped."));
    QVERIFY(window->isVisible());
}

void TestCaptureFlow::request_while_reading_is_taken_up_once_data() {
    QTest::addColumn<QList<Request>>("requests");
    QTest::addRow("hotkey") << QList<Request>{Request::hotkey};
    QTest::addRow("button") << QList<Request>{Request::button};
    QTest::addRow("a direct call") << QList<Request>{Request::call};
    QTest::addRow("hotkey three times: one selection")
        << QList<Request>{Request::hotkey, Request::hotkey, Request::hotkey};
    QTest::addRow("button, then hotkey: one selection")
        << QList<Request>{Request::button, Request::hotkey};
}

// Requests made during a reading are remembered as one, however many there are. The selection must
// not open before the text is in, and must then open just once.
void TestCaptureFlow::request_while_reading_is_taken_up_once() {
    QFETCH(QList<Request>, requests);
    set_env("TESSERACT_CMD", READS_THEN_HANGS);
    set_env("FAKE_TESSERACT_SLEEP", QStringLiteral("1"));
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("first"));
    QVERIFY(open_selection());
    drag({100, 100}, {400, 180}, 0, Then::go_on);
    QVERIFY(reading());
    for (const Request how : requests)
        request(how);
    QVERIFY(visible_overlays().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!reading(), 30000);
    // The recognition finished first, then the remembered request ran.
    QCOMPARE(box()->toPlainText(), QStringLiteral("first"));
    QTRY_COMPARE(visible_overlays().size(), 1);
    QTest::qWait(400); // long enough for a second selection's delay
    // One grab belongs to the first capture and one to the remembered request. Three presses of
    // the hotkey would give four if each were kept.
    QCOMPARE(grabs.size(), 2);
    QCOMPARE(window->findChildren<SelectionSession*>().size(), 1);
    QTest::keyClick(overlay(), Qt::Key_Escape);
    QCOMPARE(status(), QStringLiteral("Selection cancelled."));
    QCOMPARE(box()->toPlainText(), QStringLiteral("first"));
}

// Here the request is neither during the selection nor clearly during the reading, but in the gap
// between them, which the probe reaches by asking from inside the window's own event processing.
void TestCaptureFlow::request_just_before_reading_waits_for_it() {
    set_env("TESSERACT_CMD", READS_THEN_HANGS);
    set_env("FAKE_TESSERACT_SLEEP", QStringLiteral("1"));
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("first"));
    QVERIFY(open_selection());
    // Accepted while the window lets events run just before recognising;
    // its delay runs out while Tesseract works, and its selection waits.
    probe_requests = true;
    qint64 text_at_ns = -1;
    connect(box(), &QPlainTextEdit::textChanged, this, [&] {
        // Keeps the first time only; later changes of the box must not move it. It uses the same
        // clock as the grabs, so the two can be compared.
        if (text_at_ns < 0 && box()->toPlainText() == QStringLiteral("first"))
            text_at_ns = clock.nsecsElapsed();
    });
    drag({100, 100}, {400, 180});
    QVERIFY(probe.ran);
    QCOMPARE(box()->toPlainText(), QStringLiteral("first"));
    QTRY_COMPARE(visible_overlays().size(), 1);
    QCOMPARE(grabs.size(), 2);
    // The waiting request's screens were frozen only once the text was in.
    QVERIFY(text_at_ns >= 0);
    QVERIFY(grabs[1].at_ns > text_at_ns);
    QTest::qWait(400);
    QCOMPARE(grabs.size(), 2);
    QCOMPARE(window->findChildren<SelectionSession*>().size(), 1);
    QTest::keyClick(overlay(), Qt::Key_Escape);
    QCOMPARE(box()->toPlainText(), QStringLiteral("first"));
}

void TestCaptureFlow::session_is_deleted_in_the_event_loop_data() {
    QTest::addColumn<bool>("capture");
    QTest::addRow("captured") << true;
    QTest::addRow("cancelled") << false;
}

// The window lets go of the session inside the session's own signal, so deleting it there would
// destroy an object that is still emitting. The test expects it to live on after the handler and
// to go with the deferred deletions.
void TestCaptureFlow::session_is_deleted_in_the_event_loop() {
    QFETCH(bool, capture);
    QVERIFY(open_selection());
    SelectionSession* const session = watched_session.data();
    // Connected after the window's own handler, so it runs once that has returned
    // but while the session is still emitting.
    bool alive_after_handler = false;
    // The guarded pointer would already be null if the window's handler had deleted the session
    // directly.
    const auto check = [&] { alive_after_handler = !watched_session.isNull(); };
    connect(session, &SelectionSession::captured, this, check);
    connect(session, &SelectionSession::cancelled, this, check);
    if (capture) {
        drag({100, 100}, {400, 180});
        QVERIFY(probe.ran);
        // Seen from the probe, that is before the reading: the window has given up the session by
        // then, although the object may still exist.
        QVERIFY(!probe.window_holds_session);
    } else {
        QTest::keyClick(overlay(), Qt::Key_Escape);
    }
    QVERIFY(alive_after_handler);
    QCOMPARE(MainWindowTestAccess::session(*window), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watched_session.isNull());
}

// ---- The Tesseract started with the selection -----------------------------

void TestCaptureFlow::capture_uses_the_process_started_with_the_selection() {
    use_fake(QStringLiteral("early\\f"));
    set_env("FAKE_TESSERACT_LOAD_SECONDS", QStringLiteral("0.2"));
    QVERIFY(open_selection());
    const qint64 waiting = waiting_pid();
    QVERIFY(waiting > 0);
    QVERIFY(process_exists(waiting));
    QCOMPARE(child_processes(), QList<qint64>{waiting});

    ScreenOverlay* const target = overlay();
    QTest::mousePress(target, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(target, {101, 101}); // too small to read ahead
    QTest::qWait(300);                    // the model loads while the user drags
    QTest::mouseMove(target, {400, 180});
    // Read just before the release, so an image handed over by the release cannot carry an earlier
    // time, while one handed over during the drag would.
    const qint64 released_at = wall_clock_ns();
    QTest::mouseRelease(target, Qt::LeftButton, {}, {400, 180});
    QTRY_VERIFY_WITH_TIMEOUT(!reading(), 30000);

    QCOMPARE(box()->toPlainText(), QStringLiteral("early"));
    const auto starts = log_lines(log, "start");
    const auto images = log_lines(log, "image");
    // A single start: the capture took the waiting process, and no second one was made for the
    // next selection.
    QCOMPARE(starts.size(), 1);
    QCOMPARE(images.size(), 1);
    QCOMPARE(field(starts[0], "pid").toLongLong(), waiting);
    QCOMPARE(field(images[0], "pid").toLongLong(), waiting);
    QVERIFY(field(starts[0], "at").toLongLong() < released_at);
    QVERIFY(field(images[0], "at").toLongLong() >= released_at);
    QCOMPARE(waiting_pid(), 0);
    QVERIFY(!process_exists(waiting));
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestCaptureFlow::waiting_process_ends_with_the_selection_data() {
    QTest::addColumn<QString>("how");
    QTest::addRow("Escape") << "escape";
    QTest::addRow("drag under 3 pixels") << "small";
    QTest::addRow("window closed") << "close";
}

void TestCaptureFlow::waiting_process_ends_with_the_selection() {
    QFETCH(QString, how);
    QVERIFY(open_selection());
    const qint64 waiting = waiting_pid();
    QVERIFY(waiting > 0);
    QCOMPARE(child_processes(), QList<qint64>{waiting});
    if (how == u"escape")
        QTest::keyClick(overlay(), Qt::Key_Escape);
    else if (how == u"small")
        drag({100, 100}, {101, 101});
    else
        window->close();
    // Killed and reaped at once: not even a zombie is left.
    QCOMPARE(waiting_pid(), 0);
    QVERIFY(!process_exists(waiting));
    QCOMPARE(child_processes(), QList<qint64>{});
    QCOMPARE(log_lines(log, "image").size(), 0);
}

// The waiting process can die while the user selects. The capture must then start another and
// still deliver its text, without a message to the user.
void TestCaptureFlow::killed_waiting_process_is_replaced() {
    use_fake(QStringLiteral("fresh\\f"));
    QVERIFY(open_selection());
    const qint64 waiting = waiting_pid();
    QVERIFY(waiting > 0);
    QCOMPARE(::kill(static_cast<pid_t>(waiting), SIGKILL), 0);
    // The pause of 200 ms keeps the event loop running, so the death of the process can be noticed
    // before the release asks for it.
    drag({100, 100}, {400, 180}, 200);
    QCOMPARE(box()->toPlainText(), QStringLiteral("fresh"));
    const auto images = log_lines(log, "image");
    QCOMPARE(images.size(), 1);
    QVERIFY(field(images[0], "pid").toLongLong() != waiting);
    QVERIFY(!process_exists(waiting));
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestCaptureFlow::end_of_program_ends_the_waiting_process_data() {
    QTest::addColumn<QString>("ending");
    QTest::addRow("quit, which closes the window first") << "quit";
    QTest::addRow("exit with the window still open") << "exit";
}

// Cannot be tested in this process, as the program has to end. So it runs itself once more, with a
// variable that sends main() into run_child(), and reads the pid of the waiting Tesseract from its
// output.
void TestCaptureFlow::end_of_program_ends_the_waiting_process() {
    QFETCH(QString, ending);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(CHILD_VARIABLE), ending);
    environment.insert(QStringLiteral("TESSERACT_CMD"), STUBBORN);
    // The child gets a platform without a display, so its window and overlays do not appear on the
    // desktop of whoever runs the tests.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const test_support::RunResult result =
        test_support::run(QCoreApplication::applicationFilePath(), {}, environment, {}, 30000);
    QVERIFY2(result.finished && result.exit_code == 0, result.err.constData());
    // Gives 0 when the output is not a number, so the check below covers missing and garbled
    // output alike.
    const qint64 waiting = result.out.trimmed().toLongLong();
    QVERIFY2(waiting > 0, result.out.constData());
    // The program reaped it on its way out; left alone it would wait 30 s.
    const bool gone = !process_exists(waiting);
    // Remembers the result first and then ends a process that was left over, so a failing test
    // leaves none behind.
    if (!gone)
        ::kill(static_cast<pid_t>(waiting), SIGKILL);
    QVERIFY(gone);
}

// ---- Reading ahead while the pointer rests ---------------------------------

void TestCaptureFlow::release_after_a_rest_takes_the_run_ahead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("psm6_text");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QString>("expected");
    QTest::addRow("text at once") << "ahead\\f" << QString() << QStringList{"stdin stdout txt tsv"}
                                  << "ahead";
    QTest::addRow("blank first run, block mode once at the release")
        << " \\n\\f"
        << "block\\f" << QStringList{"stdin stdout txt tsv", "stdin stdout --psm 6 txt tsv"}
        << "block";
}

// When the pointer rests, its crop is read before the release. If the release delivers the same
// crop, the result of that run is used: no second first run is started, and the bytes of both
// crops must be equal.
void TestCaptureFlow::release_after_a_rest_takes_the_run_ahead() {
    QFETCH(QString, text);
    QFETCH(QString, psm6_text);
    QFETCH(QStringList, runs);
    QFETCH(QString, expected);
    use_fake(text, psm6_text);
    // The pattern makes a shift of the crop visible in the bytes. On the white screen, crops of
    // one size would be equal wherever they lay.
    screens.with(patterned_screen());
    QVERIFY(open_selection());
    keep_delivered();
    const qint64 waiting = waiting_pid();
    QVERIFY(waiting > 0);

    // The rest hands the crop to the process that was waiting, and a spare
    // takes its place.
    const qint64 ahead = press_and_rest({100, 100}, {400, 180});
    QCOMPARE(ahead, waiting);
    QVERIFY(waiting_pid() != 0);
    // Two at most, the run ahead and the spare; the run may already have finished, so the number
    // is not fixed.
    QVERIFY(child_processes().size() <= 2);
    const qint64 released_at = wall_clock_ns();
    QTest::mouseRelease(overlay(), Qt::LeftButton, {}, {400, 180});
    QTRY_VERIFY_WITH_TIMEOUT(!reading(), 30000);

    QCOMPARE(box()->toPlainText(), expected);
    QCOMPARE(delivered.size(), 1);
    // One first run, handed the very bytes of the delivered crop before the
    // release; a blank one still gets its single block-mode run.
    QCOMPARE(first_pass_pids(log), QList<qint64>{ahead});
    QCOMPARE(image_of(ahead), sent_for(delivered[0]));
    const auto images = log_lines(log, "image");
    QVERIFY(field(images[0], "at").toLongLong() < released_at);
    // Collects the arguments of those starts that were handed an image, in the order they were
    // started. The spare is logged as started too, but has no image and is left out.
    QStringList handed;
    for (const QByteArray& line : log_lines(log, "start"))
        if (!image_of(field(line, "pid").toLongLong()).isEmpty())
            handed << QString::fromUtf8(field(line, "args"));
    QCOMPARE(handed, runs);
    // Applies to the block-mode run as well: it must read the same crop as the first run and not
    // some later picture.
    for (const QByteArray& line : images)
        QCOMPARE(image_of(field(line, "pid").toLongLong()), sent_for(delivered[0]));
    // The spare went with the capture.
    QCOMPARE(run_ahead_pid(), 0);
    QCOMPARE(waiting_pid(), 0);
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestCaptureFlow::moving_on_ends_the_run_ahead() {
    // Makes the fake answer with the size of its input. The text in the box then tells which of
    // the two crops it came from.
    set_env("FAKE_TESSERACT_ECHO_SIZE", QStringLiteral("1"));
    // Long enough that the first run is still at work when the pointer moves.
    set_env("FAKE_TESSERACT_WORK_SECONDS", QStringLiteral("1"));
    screens.with(patterned_screen());
    QVERIFY(open_selection());
    keep_delivered();
    const qint64 first = press_and_rest({100, 100}, {250, 150});
    QVERIFY(first > 0);
    QVERIFY(process_exists(first));

    // The new point changes the crop, so the run under way has lost its use. It must be ended by
    // the move itself, which is why no waiting stands between this and the checks.
    QTest::mouseMove(overlay(), {400, 180});
    // Ended and reaped at once; the spare waits for what comes next.
    QVERIFY(!process_exists(first));
    QCOMPARE(run_ahead_pid(), 0);
    const qint64 spare = waiting_pid();
    QVERIFY(spare > 0);
    QCOMPARE(child_processes(), QList<qint64>{spare});

    QTRY_VERIFY(run_ahead_pid() != 0);
    const qint64 second = run_ahead_pid();
    // The spare becomes the second run. This is why one stands by during a run ahead: the next
    // rest need not wait for a start.
    QCOMPARE(second, spare);
    QVERIFY(child_processes().size() <= 2);
    QTest::mouseRelease(overlay(), Qt::LeftButton, {}, {400, 180});
    QTRY_VERIFY_WITH_TIMEOUT(!reading(), 30000);

    QCOMPARE(delivered.size(), 1);
    const QByteArray sent = sent_for(delivered[0]);
    // The answer must give the size of the delivered crop. The first crop, 150 by 50 pixels
    // against 300 by 80, would be reported with another number.
    QCOMPARE(box()->toPlainText(), QStringLiteral("size %1").arg(sent.size()));
    QCOMPARE(first_pass_pids(log), (QList<qint64>{first, second}));
    QCOMPARE(image_of(second), sent);
    // Makes sure that the two crops really differ, without which the checks on the second run
    // would prove little.
    QVERIFY(image_of(first) != sent);
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestCaptureFlow::ending_during_a_run_ahead_leaves_nothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addRow("Escape") << "escape";
    QTest::addRow("window closed") << "close";
    QTest::addRow("window destroyed") << "destroy";
}

void TestCaptureFlow::ending_during_a_run_ahead_leaves_nothing() {
    QFETCH(QString, how);
    // Three seconds of work, so the run ahead is still going when the selection ends and there is
    // something to end.
    set_env("FAKE_TESSERACT_WORK_SECONDS", QStringLiteral("3"));
    QVERIFY(open_selection());
    const qint64 ahead = press_and_rest({100, 100}, {400, 180});
    QVERIFY(ahead > 0);
    const qint64 spare = waiting_pid();
    QVERIFY(spare > 0);
    if (how == u"escape") {
        QTest::keyClick(overlay(), Qt::Key_Escape);
        QCOMPARE(status(), QStringLiteral("Selection cancelled."));
        QCOMPARE(run_ahead_pid(), 0);
    } else if (how == u"close") {
        QVERIFY(window->close());
    } else {
        // Destroys the window without closing it first, so its destructor has to end both
        // processes. No helper that uses the window may follow in this row.
        window.reset();
    }
    QVERIFY(!process_exists(ahead));
    QVERIFY(!process_exists(spare));
    QCOMPARE(child_processes(), QList<qint64>{});
    // The pointer is null in the row that destroyed the window; in the others the box must have
    // stayed empty.
    if (window)
        QCOMPARE(box()->toPlainText(), QString());
}

void TestCaptureFlow::wiggle_reads_nothing_ahead_data() {
    QTest::addColumn<bool>("rest_at_the_end");
    QTest::addRow("50 moves, no rest") << false;
    QTest::addRow("50 moves, then a rest") << true;
}

void TestCaptureFlow::wiggle_reads_nothing_ahead() {
    QFETCH(bool, rest_at_the_end);
    QVERIFY(open_selection());
    const qint64 waiting = waiting_pid();
    ScreenOverlay* const target = overlay();
    QTest::mousePress(target, Qt::LeftButton, {}, {100, 100});
    for (int i = 0; i < 50; ++i) {
        // x goes between 300 and 301 while y climbs from 150 to 199, so each move changes the
        // crop. The last one, with i = 49, ends at (301, 199), which is where the button is
        // released below.
        QTest::mouseMove(target, QPoint(300 + i % 2, 150 + i));
        // Events run between the moves, as they do under a real hand.
        QCoreApplication::processEvents();
    }
    qint64 spare = 0;
    if (rest_at_the_end) {
        QTRY_VERIFY(run_ahead_pid() != 0);
        // Read while the button is still down, as the release ends the spare and its pid could not
        // be asked for later.
        spare = waiting_pid();
        QVERIFY(spare != 0);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, {301, 199});
    QTRY_VERIFY_WITH_TIMEOUT(!reading(), 30000);
    QCOMPARE(box()->toPlainText(), QStringLiteral("Hello world"));
    // Without a rest the capture is as ever: one process, the one that waited.
    // A rest adds only the spare that stood by for a change of mind; it may
    // be ended before it has logged its start, so it is known by its pid.
    for (const qint64 pid : logged_pids())
        QVERIFY2(pid == waiting || (rest_at_the_end && pid == spare),
                 qPrintable(QString::number(pid)));
    // With or without the rest, the one first run is done by the process that was waiting when the
    // selection opened.
    QCOMPARE(first_pass_pids(log), QList<qint64>{waiting});
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestCaptureFlow::resting_on_the_same_crop_again_starts_nothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addRow("moved away and back once the run was done") << "back";
    QTest::addRow("told the same rest twice") << "twice";
    QTest::addRow("moved on the spot") << "spot";
}

// A finished run ahead is kept as long as the crop stays the same. Coming back to it, or being
// told of it again, must neither start another process nor drop the text already read.
void TestCaptureFlow::resting_on_the_same_crop_again_starts_nothing() {
    QFETCH(QString, how);
    screens.with(patterned_screen());
    QVERIFY(open_selection());
    keep_delivered();
    QImage rested_crop;
    // Keeps the crop that was announced, so the "twice" row can send the very same image again by
    // hand.
    connect(watched_session.data(), &SelectionSession::resting, this,
            [&rested_crop](const QImage& crop) { rested_crop = crop; });
    const qint64 ahead = press_and_rest({100, 100}, {400, 180});
    QVERIFY(ahead > 0);
    QTRY_VERIFY(!process_exists(ahead)); // its text is in
    const qsizetype starts = log_lines(log, "start").size();
    ScreenOverlay* const target = overlay();
    if (how == u"back") {
        QTest::mouseMove(target, {420, 200});
        QTest::mouseMove(target, {400, 180});
    } else if (how == u"twice") {
        Q_EMIT watched_session->resting(rested_crop);
    } else {
        QTest::mouseMove(target, {400, 180});
    }
    // Three times the rest interval, so a rest that was counted anew has had time to be announced
    // and to start a process.
    QTest::qWait(3 * int(selection_overlay::internal::REST_INTERVAL.count()));
    QCOMPARE(log_lines(log, "start").size(), starts);
    // The pid is still reported although the process has ended, which shows that the finished run
    // is being held for the release.
    QCOMPARE(run_ahead_pid(), ahead);
    QTest::mouseRelease(target, Qt::LeftButton, {}, {400, 180});
    QTRY_VERIFY_WITH_TIMEOUT(!reading(), 30000);
    QCOMPARE(box()->toPlainText(), QStringLiteral("Hello world"));
    QCOMPARE(first_pass_pids(log), QList<qint64>{ahead});
    // value(0) gives an empty image if nothing was delivered, so the comparison fails instead of
    // stopping the whole program at an index out of range.
    QCOMPARE(image_of(ahead), sent_for(delivered.value(0)));
    QCOMPARE(child_processes(), QList<qint64>{});
}

namespace {

// This program as its own child: opens a selection in a window, so that a
// Tesseract waits, prints that process's id and ends the program normally,
// by quit() or by exit(), which leaves the window open to the end.
int run_child(int argc, char** argv) {
    const bool quit = qEnvironmentVariable(CHILD_VARIABLE) == u"quit";
    // Declared before the window, so it outlives it: the window is destroyed while the application
    // object still exists, also when the loop was ended by exit().
    const QApplication app(argc, argv);
    fake_screens::Screens screens;
    screens.with(white_screen());
    MainWindow window;
    MainWindowTestAccess::use_grabbers(window, [screens] { return screens.grabber(); });
    window.show();
    window.begin_selection();
    QTimer poll;
    // Asks every 20 ms, because the waiting process is started from the event loop's side of
    // things at a moment this function does not know. A pid of 0 means none yet, and the timer
    // goes on.
    QObject::connect(&poll, &QTimer::timeout, &poll, [quit, &window] {
        if (const qint64 pid =
                EngineTestAccess::prestarted_pid(MainWindowTestAccess::engine(window))) {
            std::printf("%lld\n", static_cast<long long>(pid));
            // Written out at once, so the parent gets the number whatever happens to the program
            // while it ends.
            std::fflush(stdout);
            if (quit)
                QCoreApplication::quit();
            else
                QCoreApplication::exit(0);
        }
    });
    poll.start(20);
    // Ends the child with code 1 if no Tesseract was started within ten seconds, well before the
    // parent's limit of thirty, so the parent sees a failed exit rather than a hang.
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the application object is created, as run_child() makes its own and a program
    // may have only one. This branch is the reason for a main() of its own in place of QTEST_MAIN.
    if (qEnvironmentVariableIsSet(CHILD_VARIABLE))
        return run_child(argc, argv);
    QApplication app(argc, argv);
    // This and the source path below are what QTEST_MAIN would have set; they are repeated so that
    // the tests run under the same conditions.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestCaptureFlow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_capture_flow.moc"
