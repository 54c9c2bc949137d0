// How long the screens wait for the desktop's animation of the leaving
// window, by desktop, platform and the user's animation settings.
#include "main_window/closing_animation_p.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using std::chrono::milliseconds;

// Runs closing_animation() over a table of desktops and compares the milliseconds it returns. The
// data method holds one row per case: the desktop name, whether the window is an X11 one, a
// three-way animation setting, the text of a kdeglobals file and the wait. The test method turns a
// row into a DesktopLooks whose environment points at a temporary config directory, so the user's
// own settings stay out of the result. No window is shown or closed.
class TestMainWindowClosing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wait_follows_the_desktop_data();
    void wait_follows_the_desktop();
};

namespace {

// Three states, because the setting may not be known yet; the table carries them as int.
enum class Animates { unknown, on, off };

} // namespace

void TestMainWindowClosing::wait_follows_the_desktop_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("x11");
    QTest::addColumn<int>("animates");
    QTest::addColumn<QByteArray>("kdeglobals"); // empty: no such file
    QTest::addColumn<int>("expected_ms");
    const auto unknown = int(Animates::unknown), on = int(Animates::on), off = int(Animates::off);
    QTest::addRow("sway") << "sway" << false << unknown << QByteArray() << 0;
    QTest::addRow("sway, XWayland") << "sway" << true << unknown << QByteArray() << 0;
    QTest::addRow("no desktop named") << "" << true << unknown << QByteArray() << 0;
    // GNOME waits 150 ms unless animations are known to be off; not yet known counts as on.
    QTest::addRow("GNOME, animations on") << "GNOME" << false << on << QByteArray() << 150;
    QTest::addRow("GNOME, animations off") << "GNOME" << false << off << QByteArray() << 0;
    QTest::addRow("GNOME, not yet known") << "GNOME" << false << unknown << QByteArray() << 150;
    QTest::addRow("GNOME, XWayland window") << "GNOME" << true << on << QByteArray() << 150;
    QTest::addRow("Ubuntu's GNOME") << "ubuntu:GNOME" << false << on << QByteArray() << 150;
    QTest::addRow("KDE, X11 window asks for none") << "KDE" << true << unknown << QByteArray() << 0;
    QTest::addRow("KDE, effects not yet known") << "KDE" << false << unknown << QByteArray() << 200;
    QTest::addRow("KDE, a closing effect") << "KDE" << false << on << QByteArray() << 200;
    QTest::addRow("KDE, no closing effect") << "KDE" << false << off << QByteArray() << 0;
    QTest::addRow("KDE, animations off")
        << "KDE" << false << unknown << QByteArray("[KDE]\nAnimationDurationFactor=0\n") << 0;
    // The factor scales KDE's 200 ms: 200 * 0.5 = 100, and 200 * 8 = 1600 in the next row.
    QTest::addRow("KDE, twice as fast")
        << "KDE" << false << unknown << QByteArray("[KDE]\nAnimationDurationFactor=0.5\n") << 100;
    QTest::addRow("KDE, slowest") << "KDE" << false << unknown
                                  << QByteArray("[KDE]\nAnimationDurationFactor=8\n") << 1600;
    QTest::addRow("KDE, speed unreadable")
        << "KDE" << false << unknown << QByteArray("[KDE]\nAnimationDurationFactor=fast\n") << 200;
    QTest::addRow("KDE, speed negative")
        << "KDE" << false << unknown << QByteArray("[KDE]\nAnimationDurationFactor=-3\n") << 0;
    // Expects the same 1600 ms as factor 8, so a huge factor cannot stretch the wait or overflow
    // it.
    QTest::addRow("KDE, speed beyond reason")
        << "KDE" << false << unknown << QByteArray("[KDE]\nAnimationDurationFactor=1e300\n")
        << 1600;
}

void TestMainWindowClosing::wait_follows_the_desktop() {
    QFETCH(QString, desktop);
    QFETCH(bool, x11);
    QFETCH(int, animates);
    QFETCH(QByteArray, kdeglobals);
    QFETCH(int, expected_ms);
    const QTemporaryDir config;
    if (!kdeglobals.isEmpty()) {
        // The file object ends with this block, which flushes and closes it before
        // closing_animation() reads the settings.
        QFile file(config.filePath(QStringLiteral("kdeglobals")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kdeglobals);
    }
    main_window::DesktopLooks looks;
    looks.environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    // Set for rows without a file too, so those find a directory that has no kdeglobals.
    looks.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    looks.x11 = x11;
    // For unknown, animates keeps the value a fresh DesktopLooks has.
    if (animates != int(Animates::unknown))
        looks.animates = animates == int(Animates::on);
    QCOMPARE(main_window::closing_animation(looks), milliseconds(expected_ms));
}

QTEST_GUILESS_MAIN(TestMainWindowClosing)
#include "test_main_window_closing.moc"
