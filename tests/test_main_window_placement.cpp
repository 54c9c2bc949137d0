// Where the main window's frame goes: a place partly past a screen's edge is
// the user's and stays; only a window that could not be seen whole, or not
// at all, is brought onto its screen.
#include "main_window/placement.h"

#include <QObject>
#include <QTest>

using main_window::place_on_screen;

namespace {

// QRect edges are inclusive: the last pixel here is (1279, 799), so the screen that starts at x
// 1280 touches this one without overlapping it.
const QRect WIDE(0, 0, 1280, 800);
const QRect RIGHT_OF_WIDE(1280, 0, 1920, 1080);
const QSize WINDOW(722, 621); // the designed size with openbox's frame

} // namespace

class TestMainWindowPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void place_data();
    void place();
};

// place() fetches these columns by name and type, so a change to one has to be made in both
// methods.
void TestMainWindowPlacement::place_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("home");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("place");
    const QList<QRect> one{WIDE};
    const QList<QRect> two{WIDE, RIGHT_OF_WIDE};

    QTest::addRow("wholly inside stays")
        << QRect({100, 50}, WINDOW) << WIDE << one << QPoint(100, 50);
    QTest::addRow("partly past the bottom stays")
        << QRect({599, 480}, WINDOW) << WIDE << one << QPoint(599, 480);
    QTest::addRow("partly past the top left stays")
        << QRect({-300, -20}, WINDOW) << WIDE << one << QPoint(-300, -20);
    QTest::addRow("one pixel on the screen stays")
        << QRect({1279, 799}, WINDOW) << WIDE << one << QPoint(1279, 799);
    // Row 800 is the first one below the screen. The frame rises until the bottom edges meet, 800
    // - 621 = 179, and x stays.
    QTest::addRow("wholly below the screen comes up onto it")
        << QRect({100, 800}, WINDOW) << WIDE << one << QPoint(100, 179);
    // The frame covers x -722 to -1 and y -621 to -1, just missing the screen on both axes.
    QTest::addRow("wholly left and above comes into the corner")
        << QRect({-722, -621}, WINDOW) << WIDE << one << QPoint(0, 0);
    QTest::addRow("on another screen than its own stays")
        << QRect({1500, 200}, WINDOW) << WIDE << two << QPoint(1500, 200);
    QTest::addRow("across two screens stays")
        << QRect({1000, 300}, WINDOW) << RIGHT_OF_WIDE << two << QPoint(1000, 300);
    // Right and bottom edges meet those of home: 1280 + 1920 - 722 = 2478 and 1080 - 621 = 459.
    QTest::addRow("off both screens comes onto its own")
        << QRect({3300, 1200}, WINDOW) << RIGHT_OF_WIDE << two << QPoint(2478, 459);
    // Part of the frame is in view, yet it moves: 512 rows fit into 512 only from y 0. There is
    // room across, so x stays 100.
    QTest::addRow("as tall as its screen starts at the top")
        << QRect({100, 40}, QSize(722, 512)) << QRect(0, 0, 910, 512)
        << QList<QRect>{{0, 0, 910, 512}} << QPoint(100, 0);
    QTest::addRow("wider than its screen starts at the left, inside a panel")
        << QRect({-50, 100}, QSize(722, 400)) << QRect(0, 30, 700, 500)
        << QList<QRect>{{0, 30, 700, 500}} << QPoint(0, 100);
    // Meeting the bottom edges would give 530 - 600 = -70, above home's top, so the top edge wins
    // with y 30.
    QTest::addRow("wholly off and taller than its screen starts at its top")
        << QRect({100, 900}, QSize(722, 600)) << QRect(0, 30, 1280, 500)
        << QList<QRect>{{0, 30, 1280, 500}} << QPoint(100, 30);
}

void TestMainWindowPlacement::place() {
    QFETCH(QRect, frame);
    QFETCH(QRect, home);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, place);
    QCOMPARE(place_on_screen(frame, home, screens), place);
}

// Only rectangles are computed, so no application object or display is needed.
QTEST_APPLESS_MAIN(TestMainWindowPlacement)

#include "test_main_window_placement.moc"
