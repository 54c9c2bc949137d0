// Freezing the screens through the Screenshot portal: cutting the desktop's
// picture into screens, and the grabber against a fake portal on a private bus.
#include "private_bus.h"
#include "selection_overlay/desktop.h"
#include "selection_overlay/portal_grabber.h"
#include "test_support.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using selection_overlay::ScreenGrab;

namespace {

struct Answer {
    bool answered = false;
    std::optional<QList<ScreenGrab>> grabs;
    QString message;
};

} // namespace

class TestSelectionOverlayPortal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void desktop_regions_data();
    void desktop_regions();
    void portal_failures_data();
    void portal_failures();
    void portal_picture_cut_and_removed();
    void kde_pictures_folder_data();
    void kde_pictures_folder();

private:
    Answer grab_with(std::chrono::milliseconds timeout);

    std::unique_ptr<test_support::PrivateSessionBus> bus;
};

void TestSelectionOverlayPortal::initTestCase() {
    bus = std::make_unique<test_support::PrivateSessionBus>();
    TARNBECK_REQUIRE(bus->running(), bus->error());
    // Before Qt first opens the session bus.
    test_support::set_env("DBUS_SESSION_BUS_ADDRESS", bus->address());
}

void TestSelectionOverlayPortal::desktop_regions_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<std::optional<QList<QRect>>>("expected");

    using Regions = std::optional<QList<QRect>>;
    QTest::addRow("one screen at scale 1 is the whole picture")
        << QSize(1280, 720) << QList<QRect>{{0, 0, 1280, 720}}
        << Regions(QList<QRect>{{0, 0, 1280, 720}});
    QTest::addRow("second screen at 1.5: both at 1.5, the first upscaled")
        << QSize(3120, 1080) << QList<QRect>{{0, 0, 1280, 720}, {1280, 0, 800, 600}}
        << Regions(QList<QRect>{{0, 0, 1920, 1080}, {1920, 0, 1200, 900}});
    QTest::addRow("union starting left of and above the origin")
        << QSize(2560, 1080) << QList<QRect>{{-1280, 0, 1280, 720}, {0, -360, 1280, 1080}}
        << Regions(QList<QRect>{{0, 360, 1280, 720}, {1280, 0, 1280, 1080}});
    QTest::addRow("screens stacked vertically, order kept")
        << QSize(1280, 1440) << QList<QRect>{{0, 720, 1280, 720}, {0, 0, 1280, 720}}
        << Regions(QList<QRect>{{0, 720, 1280, 720}, {0, 0, 1280, 720}});
    QTest::addRow("scale 1.25 rounds edges so neighbours tile")
        << QSize(2562, 800) << QList<QRect>{{0, 0, 1025, 640}, {1025, 0, 1025, 640}}
        << Regions(QList<QRect>{{0, 0, 1281, 800}, {1281, 0, 1281, 800}});
    QTest::addRow("a height one pixel off is rounding, accepted")
        << QSize(1280, 721) << QList<QRect>{{0, 0, 1280, 720}}
        << Regions(QList<QRect>{{0, 0, 1280, 720}});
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

Answer TestSelectionOverlayPortal::grab_with(std::chrono::milliseconds timeout) {
    auto answer = std::make_shared<Answer>();
    const auto grabber = selection_overlay::make_portal_grabber(timeout);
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
    [[maybe_unused]] const bool in_time = QTest::qWaitFor([&] { return answer->answered; }, 15000);
    if (answered_at_once)
        answer->message = QStringLiteral("answered inside grab()");
    return *answer;
}

void TestSelectionOverlayPortal::portal_failures_data() {
    QTest::addColumn<QStringList>("portal"); // empty: no portal on the bus
    QTest::addColumn<QString>("message");
    QTest::addRow("no portal on the bus names what to install")
        << QStringList() << QString(selection_overlay::PORTAL_MISSING_MESSAGE);
    QTest::addRow("the user said no (response 1)")
        << QStringList{QStringLiteral("--screenshot"), QStringLiteral("refuse:1")}
        << QString(selection_overlay::PORTAL_REFUSED_MESSAGE);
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
    std::unique_ptr<test_support::FakePortal> fake;
    if (!portal.isEmpty()) {
        fake = std::make_unique<test_support::FakePortal>(bus->address(), portal);
        QVERIFY(fake->ready());
    }
    const Answer answer = grab_with(std::chrono::milliseconds(800));
    QVERIFY(answer.answered);
    QVERIFY(!answer.grabs);
    QCOMPARE(answer.message, message);
}

void TestSelectionOverlayPortal::portal_picture_cut_and_removed() {
    // The picture at twice the screen's size: the grab must come in device
    // pixels of the picture, not in logical ones.
    QTemporaryDir dir;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen->geometry().size() * 2;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(size.width() - 1, size.height() - 1, qRgb(255, 0, 0));
    const QString png = dir.filePath(QStringLiteral("desktop.png"));
    QVERIFY(picture.save(png));
    test_support::FakePortal fake(bus->address(),
                                  {QStringLiteral("--screenshot"), QStringLiteral("ok:") + png});
    QVERIFY(fake.ready());

    const Answer answer = grab_with(selection_overlay::PORTAL_TIMEOUT);
    QVERIFY2(answer.grabs, qPrintable(answer.message));
    QCOMPARE(answer.grabs->size(), 1);
    QCOMPARE(answer.grabs->front().screen, screen);
    const QImage frozen = answer.grabs->front().pixmap.toImage();
    QCOMPARE(frozen.size(), size);
    QCOMPARE(frozen.pixel(size.width() - 1, size.height() - 1), qRgb(255, 0, 0));

    // The whole screen must not stay on disk.
    QString handed_out;
    for (const QString& line : fake.lines())
        if (line.startsWith(QLatin1String("picture ")))
            handed_out = line.mid(8);
    QVERIFY(!handed_out.isEmpty());
    QVERIFY2(!QFileInfo::exists(handed_out), qPrintable(handed_out));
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
    QTest::addRow("KDE: no folder to be had, so the portal could not save")
        << "KDE" << true << "refuse:1" << false
        << "The desktop could not save its screen picture: KDE's screenshot portal saves it in ";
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
    if (blocked) {
        QFile file(pictures);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QByteArray saved_home = qgetenv("HOME"), saved_config = qgetenv("XDG_CONFIG_HOME"),
                     saved_desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // No user-dirs.dirs there: the pictures folder is HOME/Pictures.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    test_support::FakePortal fake(bus->address(), {QStringLiteral("--screenshot"), answer});
    const bool ready = fake.ready();
    const Answer got = ready ? grab_with(std::chrono::milliseconds(2000)) : Answer{};
    qputenv("HOME", saved_home);
    qputenv("XDG_CONFIG_HOME", saved_config);
    qputenv("XDG_CURRENT_DESKTOP", saved_desktop);
    QVERIFY(ready);
    QVERIFY(got.answered);
    QCOMPARE(QFileInfo(pictures).isDir(), folder_made);
    QVERIFY2(got.message.startsWith(message), qPrintable(got.message));
}

QTEST_MAIN(TestSelectionOverlayPortal)
#include "test_selection_overlay_portal.moc"
