// Freezing the screens through the Screenshot portal: cutting the desktop's
// picture into screens, and the grabber against a fake portal on a private
// bus, honest, late or hostile.
#include "private_bus.h"
#include "selection_overlay/desktop.h"
#include "selection_overlay/portal_grabber.h"
#include "test_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>
#include <optional>

using selection_overlay::PortalLimits;
using selection_overlay::ScreenGrab;
using namespace std::chrono_literals;

namespace {

// The outcome of one grab. It starts unanswered, so a grabber that calls neither callback is told
// apart from one that failed: a failure has answered set, grabs still empty and a message.
struct Answer {
    bool answered = false;
    std::optional<QList<ScreenGrab>> grabs;
    QString message;
};

// The picture a portal would hand out: the desktop of the offscreen screen,
// scaled, with a red corner to tell it by.
QImage desktop_picture(int scale) {
    // The geometry is in logical pixels and the scale multiplies both sides, so scale 2 gives four
    // times the pixels. The red pixel sits in the last column of the last row, where a cut that
    // falls short or a resampled picture would lose it.
    const QSize size = QGuiApplication::primaryScreen()->geometry().size() * scale;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(size.width() - 1, size.height() - 1, qRgb(255, 0, 0));
    return picture;
}

// The file the fake last handed out ("picture PATH"), or empty.
QString handed_out(test_support::FakePortal& fake) {
    // The loop runs on after a match, so the last reported picture wins. The 8 is the length of
    // "picture ", and the rest of the line is taken whole, spaces included.
    QString path;
    for (const QString& line : fake.lines())
        if (line.startsWith(QLatin1String("picture ")))
            path = line.mid(8);
    return path;
}

// Arguments for a fake that answers with success. png is the picture to hand out and files the
// folder it writes into, so tests look for the file named by handed_out(), not for png itself.
QStringList screenshot_answer(const QString& png, const QString& files) {
    return {QStringLiteral("--screenshot"), QStringLiteral("ok:") + png, QStringLiteral("--files"),
            files};
}

} // namespace

// All tests share one private bus, and each starts its own fake portal on it. A fake is a local of
// its test, so it is gone before the next one starts.
class TestSelectionOverlayPortal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots, and runs each slot ending in _data to fill
    // the rows of the test it is named after.
    void initTestCase();
    void desktop_regions_data();
    void desktop_regions();
    void portal_failures_data();
    void portal_failures();
    void portal_picture_cut_and_removed_data();
    void portal_picture_cut_and_removed();
    void hostile_answers_data();
    void hostile_answers();
    void reused_picture_file_data();
    void reused_picture_file();
    void late_answers_data();
    void late_answers();
    void picture_of_a_grabber_dropped_meanwhile_is_removed();
    void kde_pictures_folder_data();
    void kde_pictures_folder();

private:
    Answer grab_with(PortalLimits limits, const QString& reused_picture = {});

    // Null until initTestCase() has run. It has to outlive every fake portal and grabber, which it
    // does as a member of the test object.
    std::unique_ptr<test_support::PrivateSessionBus> bus;
};

void TestSelectionOverlayPortal::initTestCase() {
    bus = std::make_unique<test_support::PrivateSessionBus>();
    TARNBECK_REQUIRE(bus->running(), bus->error());
    // Before Qt first opens the session bus.
    test_support::set_env("DBUS_SESSION_BUS_ADDRESS", bus->address());
}

// The expected regions come from the union of the screens: the picture's size divided by the
// union's size gives the scale, and each screen is shifted by the union's corner before scaling.
void TestSelectionOverlayPortal::desktop_regions_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<std::optional<QList<QRect>>>("expected");

    using Regions = std::optional<QList<QRect>>;
    QTest::addRow("one screen at scale 1 is the whole picture")
        << QSize(1280, 720) << QList<QRect>{{0, 0, 1280, 720}}
        << Regions(QList<QRect>{{0, 0, 1280, 720}});
    // The union is 2080 x 720, and 3120 / 2080 and 1080 / 720 are both 1.5. The first screen
    // becomes 1280 * 1.5 = 1920 wide, which is also where the second one starts.
    QTest::addRow("second screen at 1.5: both at 1.5, the first upscaled")
        << QSize(3120, 1080) << QList<QRect>{{0, 0, 1280, 720}, {1280, 0, 800, 600}}
        << Regions(QList<QRect>{{0, 0, 1920, 1080}, {1920, 0, 1200, 900}});
    // The union runs from (-1280, -360) to (1280, 720), so it is 2560 x 1080 at scale 1. Taking
    // its corner away moves the first screen to (0, 360) and the second to (1280, 0).
    QTest::addRow("union starting left of and above the origin")
        << QSize(2560, 1080) << QList<QRect>{{-1280, 0, 1280, 720}, {0, -360, 1280, 1080}}
        << Regions(QList<QRect>{{0, 360, 1280, 720}, {1280, 0, 1280, 1080}});
    // The lower screen comes first in the list and stays first in the result. Callers can match
    // regions to screens by index.
    QTest::addRow("screens stacked vertically, order kept")
        << QSize(1280, 1440) << QList<QRect>{{0, 720, 1280, 720}, {0, 0, 1280, 720}}
        << Regions(QList<QRect>{{0, 720, 1280, 720}, {0, 0, 1280, 720}});
    // The union is 2050 x 640. The shared edge at 1025 lands on pixel 1281 for both screens,
    // ending the first and starting the second, so there is neither a gap nor an overlap, and 1281
    // + 1281 fills the 2562 pixels.
    QTest::addRow("scale 1.25 rounds edges so neighbours tile")
        << QSize(2562, 800) << QList<QRect>{{0, 0, 1025, 640}, {1025, 0, 1025, 640}}
        << Regions(QList<QRect>{{0, 0, 1281, 800}, {1281, 0, 1281, 800}});
    // The width gives scale 1, which calls for 720 rows. The region keeps 720 and the spare row
    // belongs to no screen.
    QTest::addRow("a height one pixel off is rounding, accepted")
        << QSize(1280, 721) << QList<QRect>{{0, 0, 1280, 720}}
        << Regions(QList<QRect>{{0, 0, 1280, 720}});
    // The width gives 1 but the height 1024 / 720, about 1.42. No single scale fits both, so there
    // is no result rather than a distorted cut.
    QTest::addRow("a picture of another layout is refused")
        << QSize(1280, 1024) << QList<QRect>{{0, 0, 1280, 720}} << Regions();
    QTest::addRow("no screens") << QSize(1280, 720) << QList<QRect>{} << Regions();
    QTest::addRow("empty picture") << QSize() << QList<QRect>{{0, 0, 1280, 720}} << Regions();
}

void TestSelectionOverlayPortal::desktop_regions() {
    QFETCH(QSize, picture);
    QFETCH(QList<QRect>, screens);
    QFETCH(std::optional<QList<QRect>>, expected);
    QCOMPARE(selection_overlay::desktop_regions(picture, screens), expected);
}

// Runs one grab to its end and returns what came of it. The callbacks share ownership of the
// Answer, so one that ran after the wait had ended would still write to live memory. The grabber
// dies when this returns, so whatever a test checks afterwards happens without it.
Answer TestSelectionOverlayPortal::grab_with(PortalLimits limits, const QString& reused_picture) {
    auto answer = std::make_shared<Answer>();
    const auto grabber = selection_overlay::make_portal_grabber(limits, reused_picture);
    grabber->grab(
        [answer](QList<ScreenGrab> grabs) {
            answer->answered = true;
            answer->grabs = std::move(grabs);
        },
        [answer](const QString& message) {
            answer->answered = true;
            answer->message = message;
        });
    // Never answered before grab() returns: the caller connects first.
    const bool answered_at_once = answer->answered;
    // Not answered by then is told by answered staying false.
    [[maybe_unused]] const bool in_time = QTest::qWaitFor([&] { return answer->answered; }, 30000);
    // Replacing the message makes a test that compares it fail with this text, which names the
    // broken rule.
    if (answered_at_once)
        answer->message = QStringLiteral("answered inside grab()");
    return *answer;
}

void TestSelectionOverlayPortal::portal_failures_data() {
    QTest::addColumn<QStringList>("portal"); // empty: no portal on the bus
    QTest::addColumn<QString>("message");
    // The empty list keeps portal_failures() from starting a fake at all, so the bus is there but
    // nobody owns the portal's name.
    QTest::addRow("no portal on the bus names what to install")
        << QStringList() << QString(selection_overlay::PORTAL_MISSING_MESSAGE);
    QTest::addRow("the user said no (response 1)")
        << QStringList{QStringLiteral("--screenshot"), QStringLiteral("refuse:1")}
        << QString(selection_overlay::PORTAL_REFUSED_MESSAGE);
    // Both refusal codes lead to the same message, so the user is not told which of the two it
    // was.
    QTest::addRow("the portal failed (response 2)")
        << QStringList{QStringLiteral("--screenshot"), QStringLiteral("refuse:2")}
        << QString(selection_overlay::PORTAL_REFUSED_MESSAGE);
    QTest::addRow("a portal that never answers ends at the time limit")
        << QStringList{QStringLiteral("--screenshot"), QStringLiteral("silent")}
        << QString(selection_overlay::PORTAL_TIMEOUT_MESSAGE);
}

void TestSelectionOverlayPortal::portal_failures() {
    QFETCH(QStringList, portal);
    QFETCH(QString, message);
    // Declared outside the if so that the fake stays on the bus until the grab is over.
    std::unique_ptr<test_support::FakePortal> fake;
    if (!portal.isEmpty()) {
        fake = std::make_unique<test_support::FakePortal>(bus->address(), portal);
        QVERIFY(fake->ready());
    }
    // The first limit is for the call, the second for the answer that follows. Both are short so
    // that the silent portal runs into its limit long before the 30 s wait in grab_with() ends.
    const Answer answer = grab_with({800ms, 800ms});
    QVERIFY(answer.answered);
    QVERIFY(!answer.grabs);
    QCOMPARE(answer.message, message);
}

void TestSelectionOverlayPortal::portal_picture_cut_and_removed_data() {
    QTest::addColumn<int>("scale");
    // The grab must come in device pixels of the picture, not in logical ones.
    QTest::addRow("twice the screen's size") << 2;
    // Beyond Qt's 128 MiB guard on reading images, as a 7680 x 4800 desktop is.
    int big = 1;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Finds the smallest scale whose picture takes more than 160 MiB at 4 bytes a pixel, clear of
    // the 128 MiB guard. For an 800 x 800 screen, 8 gives 163,840,000 bytes, still under
    // 167,772,160, so the loop ends at 9 with 207,360,000. The qint64 keeps the product from
    // overflowing an int.
    while (qint64(screen.width() * big) * (screen.height() * big) * 4 <= 160LL * 1024 * 1024)
        ++big;
    QTest::addRow("over 128 MiB decoded (%d times the screen)", big) << big;
}

void TestSelectionOverlayPortal::portal_picture_cut_and_removed() {
    QFETCH(int, scale);
    QTemporaryDir dir;
    const QImage picture = desktop_picture(scale);
    const QString png = dir.filePath(QStringLiteral("desktop.png"));
    // For PNG the quality only sets the compression: near 100 means little of it, which saves time
    // on the big picture and changes no pixel.
    QVERIFY(picture.save(png, "PNG", 90));
    test_support::FakePortal fake(bus->address(), screenshot_answer(png, dir.path()));
    QVERIFY(fake.ready());

    const Answer answer = grab_with({});
    QVERIFY2(answer.grabs, qPrintable(answer.message));
    QCOMPARE(answer.grabs->size(), 1);
    QCOMPARE(answer.grabs->front().screen, QGuiApplication::primaryScreen());
    // The image's size counts device pixels, so it can be compared with the picture directly,
    // whatever the pixmap's device pixel ratio.
    const QImage frozen = answer.grabs->front().pixmap.toImage();
    QCOMPARE(frozen.size(), picture.size());
    // Pure red in the very last pixel shows that nothing was cut off or scaled; scaling would have
    // blended it with the white around it.
    QCOMPARE(frozen.pixel(picture.width() - 1, picture.height() - 1), qRgb(255, 0, 0));

    // The whole screen must not stay on disk.
    const QString picture_file = handed_out(fake);
    // Checked first, because without a reported file the next check would pass with nothing having
    // been removed.
    QVERIFY(!picture_file.isEmpty());
    QVERIFY2(!QFileInfo::exists(picture_file), qPrintable(picture_file));
}

void TestSelectionOverlayPortal::hostile_answers_data() {
    // What the portal names: a file of the user's "user.png" in the folder,
    // or something it planted in "pictures/".
    QTest::addColumn<QString>("planted"); // what to make at pictures/NAME, if anything
    QTest::addColumn<QString>("uri");     // DIR stands for the folder
    QTest::addColumn<bool>("grabbed");    // shown as the screen (it is a picture)

    const QString user = QStringLiteral("file://DIR/user.png");
    QTest::addRow("a user's file saved 1 s before: read, kept") << QString() << user << true;
    // "future" plants nothing under pictures/; it only changes the time hostile_answers() gives to
    // user.png.
    QTest::addRow("a user's file dated in the future: read, kept")
        << QStringLiteral("future") << user << true;
    // Once the .. is resolved this is DIR/user.png, a picture that could well be read. The refusal
    // is therefore about the way the path is written.
    QTest::addRow("a user's file through ..: refused, kept")
        << QString() << QStringLiteral("file://DIR/pictures/../user.png") << false;
    // newRow() takes the title as it is, while addRow() reads it as a printf format and would take
    // the %2e for a conversion.
    QTest::newRow("a user's file through %2e%2e: refused, kept")
        << QString() << QStringLiteral("file://DIR/pictures/%2e%2e/user.png") << false;
    // %2f decodes to a slash, so the path turns into pictures/../user.png only after decoding. A
    // check on the raw URI alone would not see the separate parts.
    QTest::addRow("a user's file through an encoded slash: refused, kept")
        << QString() << QStringLiteral("file://DIR/pictures%2f..%2fuser.png") << false;
    // "elsewhere" stands in the URI's host part. Dropping the host and using just the path would
    // lead to a local file.
    QTest::addRow("a user's file on another machine: refused, kept")
        << QString() << QStringLiteral("file://elsewhere/DIR/user.png") << false;
    // The link itself is new, but its target is older than the request. Judging by the link alone
    // would take the user's file for the portal's.
    QTest::addRow("a new link to a user's file: not followed, both kept")
        << QStringLiteral("link") << QStringLiteral("file://DIR/pictures/planted") << false;
    // Opening a FIFO for reading normally blocks until someone writes to it, and nobody does here,
    // so a plain open would hang the grabber.
    QTest::addRow("a FIFO: refused at once, kept")
        << QStringLiteral("fifo") << QStringLiteral("file://DIR/pictures/planted") << false;
    QTest::addRow("a folder: refused, kept")
        << QStringLiteral("folder") << QStringLiteral("file://DIR/pictures/planted") << false;
    // Reading this device never reaches an end, so a read up to the end of the file would not
    // return.
    QTest::addRow("a device (zero): refused at once, kept")
        << QStringLiteral("device") << QStringLiteral("file://DIR/pictures/planted") << false;
    QTest::addRow("no file URI") << QString() << QStringLiteral("https://example.org/screen.png")
                                 << false;
    QTest::addRow("no URI at all") << QString() << QString() << false;
}

void TestSelectionOverlayPortal::hostile_answers() {
    QFETCH(QString, planted);
    QFETCH(QString, uri);
    QFETCH(bool, grabbed);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pictures")));
    // The user's own picture of the screen, saved a second before the request.
    const QString user_file = dir.filePath(QStringLiteral("user.png"));
    QVERIFY(desktop_picture(1).save(user_file));
    // setFileTime() needs an open file, and ReadWrite opens it without emptying it. It is closed
    // again before the request, so that no write of ours can change the time later.
    QFile user(user_file);
    QVERIFY(user.open(QIODevice::ReadWrite));
    const QDateTime saved = planted == QLatin1String("future")
                                ? QDateTime::currentDateTime().addSecs(3600)
                                : QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(user.setFileTime(saved, QFileDevice::FileModificationTime));
    user.close();
    // The bytes as they were before the request, to compare with at the end. Should the file not
    // open, this is empty and the comparison fails, as the saved picture is not.
    const QByteArray user_bytes = [&] {
        QFile f(user_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const QString plant = dir.filePath(QStringLiteral("pictures/planted"));
    if (planted == QLatin1String("link"))
        QVERIFY(QFile::link(user_file, plant));
    else if (planted == QLatin1String("fifo"))
        QCOMPARE(test_support::make_fifo(plant), QString());
    else if (planted == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(plant));
    else if (planted == QLatin1String("device")) {
        // A non-empty reason means the node could not be made, for instance for want of
        // privileges. The row is then skipped, since it says nothing about the grabber.
        const QString why = test_support::make_device_node(plant, 1, 5);
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private device node: ") + why));
    }

    // uri is this run's own copy of the row's value, so filling in the folder does not alter the
    // test data.
    uri.replace(QLatin1String("DIR"), dir.path());
    test_support::FakePortal fake(
        bus->address(), {QStringLiteral("--screenshot"), QStringLiteral("uri:") + uri,
                         QStringLiteral("--files"), dir.filePath(QStringLiteral("pictures"))});
    QVERIFY(fake.ready());
    const Answer answer = grab_with({});
    QVERIFY(answer.answered);
    if (grabbed) {
        QVERIFY2(answer.grabs, qPrintable(answer.message));
    } else {
        QVERIFY(!answer.grabs);
        // Each refused row has to end with the picture message. A timeout message here would mean
        // that the grabber hung on the file instead of turning it down.
        QCOMPARE(answer.message, QString(selection_overlay::PORTAL_PICTURE_MESSAGE));
    }
    // Nothing that was there before the request is touched.
    QFile after(user_file);
    // A deleted file fails to open and an overwritten one differs in its bytes, so these two
    // checks cover both kinds of damage.
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), user_bytes);
    // exists() follows links and is false for one whose target is gone, hence the second question.
    // "future" is left out because it plants nothing.
    if (!planted.isEmpty() && planted != QLatin1String("future"))
        QVERIFY(QFileInfo(plant).exists() || QFileInfo(plant).isSymLink());
}

// A portal that writes every picture to one file, overwriting the one before
// in place (xdg-desktop-portal-wlr's /tmp/out.png): that file was there
// before the request, yet holds our desktop now.
void TestSelectionOverlayPortal::reused_picture_file_data() {
    QTest::addColumn<QString>("answer"); // "rewrite": the fake writes it anew in place
    QTest::addColumn<QString>("reused"); // the grabber's reused file, in the folder
    QTest::addColumn<int>("dated");      // its time before the request, in seconds from now
    QTest::addColumn<bool>("removed");
    // The file is an hour old before the request and gets a fresh time when the fake rewrites it.
    // Both the matching path and the new time are needed for the removal, and the rows below each
    // lack one of them.
    QTest::addRow("the reused file, rewritten during the request: removed")
        << "rewrite"
        << "screenshot-1.png" << -3600 << true;
    // The fake rewrites the same screenshot-1.png, but the grabber was told of out.png. A file
    // that was there before at any other path is not its to delete.
    QTest::addRow("the same, had the portal no reused file: kept") << "rewrite"
                                                                   << "out.png" << -3600 << false;
    // With "name" the fake only points at the file and writes nothing, so its time stays a second
    // before the request. The right path alone is not enough to delete it.
    QTest::addRow("a user's file at the reused path, saved 1 s before: kept")
        << "name"
        << "screenshot-1.png" << -1 << false;
    // A time later than the request does not prove a rewrite: this file carried it before the grab
    // began.
    QTest::addRow("a user's file at the reused path, dated in the future: kept")
        << "name"
        << "screenshot-1.png" << 3600 << false;
}

void TestSelectionOverlayPortal::reused_picture_file() {
    QFETCH(QString, answer);
    QFETCH(QString, reused);
    QFETCH(int, dated);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("desktop.png"));
    QVERIFY(desktop_picture(1).save(png));
    // There before the request, as the last picture, or as the user's file.
    const QString there = dir.filePath(QStringLiteral("screenshot-1.png"));
    // A copy of the real picture, so the file can be read in every row and the rows differ only in
    // whether it is removed.
    QVERIFY(QFile::copy(png, there));
    QFile file(there);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(dated),
                             QFileDevice::FileModificationTime));
    file.close();
    const QStringList portal =
        answer == QLatin1String("rewrite")
            ? screenshot_answer(png, dir.path())
            : QStringList{QStringLiteral("--screenshot"),
                          QStringLiteral("uri:") + QUrl::fromLocalFile(there).toString()};
    test_support::FakePortal fake(bus->address(), portal);
    QVERIFY(fake.ready());
    const Answer grabbed = grab_with({}, dir.filePath(reused));
    // The picture is grabbed in every row, including those that keep the file: reading a picture
    // and being allowed to delete it are separate decisions.
    QVERIFY2(grabbed.grabs, qPrintable(grabbed.message));
    QCOMPARE(!QFileInfo::exists(there), removed);
}

void TestSelectionOverlayPortal::late_answers_data() {
    QTest::addColumn<int>("answer_after_ms");
    QTest::addColumn<int>("limit_ms");
    QTest::addColumn<bool>("grabbed");
    // As when the desktop asks the user first: beyond the call's 5 s, well
    // inside the answer's minute.
    QTest::addRow("answered after 7 s: the screen") << 7000 << 60000 << true;
    // The grabber gives up after 1 s and the fake answers 1.5 s later, so the picture turns up
    // when nobody waits for it any more.
    QTest::addRow("answered after the limit: failure, and the picture removed")
        << 2500 << 1000 << false;
}

void TestSelectionOverlayPortal::late_answers() {
    QFETCH(int, answer_after_ms);
    QFETCH(int, limit_ms);
    QFETCH(bool, grabbed);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("desktop.png"));
    QVERIFY(desktop_picture(1).save(png));
    test_support::FakePortal fake(
        bus->address(),
        screenshot_answer(png, dir.path()) +
            QStringList{QStringLiteral("--answer-after"), QString::number(answer_after_ms)});
    QVERIFY(fake.ready());
    // The call's limit stays at 5 s in both rows. An answer after 7 s must still succeed, so the
    // time the user takes may not count against the call.
    const Answer answer = grab_with({5000ms, std::chrono::milliseconds(limit_ms)});
    QVERIFY(answer.answered);
    if (grabbed) {
        QVERIFY2(answer.grabs, qPrintable(answer.message));
    } else {
        QVERIFY(!answer.grabs);
        QCOMPARE(answer.message, QString(selection_overlay::PORTAL_TIMEOUT_MESSAGE));
    }
    // In the row past the limit, grab_with() has already returned and its grabber is gone by now.
    // Waiting for the fake's answer makes sure there is a picture to look for.
    QVERIFY(fake.wait_for(QStringLiteral("answered"), 15000));
    const QString picture = handed_out(fake);
    QVERIFY(!picture.isEmpty());
    // The removal may come only after the fake's answer has been handled, so this polls and keeps
    // the event loop running meanwhile instead of checking once.
    QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(picture), qPrintable(picture), 15000);
}

void TestSelectionOverlayPortal::picture_of_a_grabber_dropped_meanwhile_is_removed() {
    // The selection was given up while the portal still worked on it.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("desktop.png"));
    QVERIFY(desktop_picture(1).save(png));
    test_support::FakePortal fake(
        bus->address(), screenshot_answer(png, dir.path()) +
                            QStringList{QStringLiteral("--answer-after"), QStringLiteral("500")});
    QVERIFY(fake.ready());
    {
        // The inner block sets the grabber's lifetime: it is destroyed at the closing brace,
        // within the 500 ms before the fake answers.
        const auto grabber = selection_overlay::make_portal_grabber({});
        // QFAIL inside a lambda returns from the lambda only, but it still marks the test as
        // failed, so a late callback is caught even while the lines below run.
        grabber->grab([](QList<ScreenGrab>) { QFAIL("a dropped grabber answered"); },
                      [](const QString&) { QFAIL("a dropped grabber answered"); });
        // Dropped any earlier, the grabber might not have sent its request yet, and there would be
        // no picture left behind to clean up.
        QVERIFY(fake.wait_for(QStringLiteral("screenshot")));
    }
    QVERIFY(fake.wait_for(QStringLiteral("answered"), 15000));
    const QString picture = handed_out(fake);
    QVERIFY(!picture.isEmpty());
    QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(picture), qPrintable(picture), 15000);
}

void TestSelectionOverlayPortal::kde_pictures_folder_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("blocked"); // a file where the folder would be
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("folder_made");
    QTest::addColumn<QString>("message");
    QTest::addRow("KDE: the missing folder is made before asking")
        << "KDE" << false << "refuse:1" << true
        << QString(selection_overlay::PORTAL_REFUSED_MESSAGE);
    // The same refusal code as in the row above gets another message, because the folder could not
    // be made. The text is only the beginning; the real message goes on after it.
    QTest::addRow("KDE: no folder to be had, so the portal could not save")
        << "KDE" << true << "refuse:1" << false
        << "The desktop could not save its screen picture: KDE's screenshot portal saves it in ";
    // Has the same missing folder as the first row, so it shows that making the folder depends on
    // the desktop's name.
    QTest::addRow("elsewhere nothing is made, a refusal is one")
        << "GNOME" << false << "refuse:1" << false
        << QString(selection_overlay::PORTAL_REFUSED_MESSAGE);
}

void TestSelectionOverlayPortal::kde_pictures_folder() {
    QFETCH(QString, desktop);
    QFETCH(bool, blocked);
    QFETCH(QString, answer);
    QFETCH(bool, folder_made);
    QFETCH(QString, message);
    QTemporaryDir home;
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    // A plain file of that name keeps a folder from being made at the path.
    if (blocked) {
        QFile file(pictures);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The environment belongs to the whole process, so the old values are kept for the tests that
    // run after this one.
    const QByteArray saved_home = qgetenv("HOME"), saved_config = qgetenv("XDG_CONFIG_HOME"),
                     saved_desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // No user-dirs.dirs there: the pictures folder is HOME/Pictures.
    qputenv("HOME", home.path().toUtf8());
    // This folder is never created, so no settings can be found in it.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    test_support::FakePortal fake(bus->address(), {QStringLiteral("--screenshot"), answer});
    // Kept in a variable instead of checked at once: a failing QVERIFY returns from the function,
    // which would leave the changed environment to later tests. For the same reason all checks on
    // the outcome come after the restore.
    const bool ready = fake.ready();
    const Answer got = ready ? grab_with({2000ms, 2000ms}) : Answer{};
    qputenv("HOME", saved_home);
    qputenv("XDG_CONFIG_HOME", saved_config);
    qputenv("XDG_CURRENT_DESKTOP", saved_desktop);
    QVERIFY(ready);
    QVERIFY(got.answered);
    // isDir() is false both for a missing path and for the blocking file, so one expectation
    // covers the two rows in which no folder is made.
    QCOMPARE(QFileInfo(pictures).isDir(), folder_made);
    QVERIFY2(got.message.startsWith(message), qPrintable(got.message));
}

// Supplies main() with the application object that the screens and pixmaps need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSelectionOverlayPortal)
#include "test_selection_overlay_portal.moc"
