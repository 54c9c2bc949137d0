// Screen selection across monitors, on the offscreen platform set up with
// three screens: 800x600 at scale 1, to its right 640x400 at scale 2, and
// below it 800x600 at scale 1.5. A drag that runs from one onto another, what
// each overlay shows meanwhile, and the crop put together from both.
#include "fake_screens.h"
#include "selection_overlay/overlay.h"
#include "selection_overlay/session.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Qt lists the screens in the order of their names.
const QByteArray SCREENS = R"({
    "windowFrameMargins": false,
    "screens": [
        {"name": "1 left", "x": 0, "y": 0, "width": 800, "height": 600, "dpr": 1.0},
        {"name": "2 right", "x": 800, "y": 0, "width": 640, "height": 400, "dpr": 2.0},
        {"name": "3 below", "x": 0, "y": 600, "width": 800, "height": 600, "dpr": 1.5}
    ]
})";

// Every device pixel names its screen's origin plus its own position, so a
// crop shows where it came from.
QRgb position_colour(QPoint p) {
    return qRgb(p.x() & 255, p.y() & 255, ((p.x() >> 8) & 15) | (((p.y() >> 8) & 15) << 4));
}

QPoint colour_position(QRgb colour) {
    const int b = qBlue(colour);
    return {qRed(colour) | ((b & 15) << 8), qGreen(colour) | ((b >> 4) << 8)};
}

// Where each screen's pixel names start: the left's, the right's, the one below's.
const QList<QPoint> NAMES{{0, 0}, {2000, 0}, {0, 2000}};

QImage frozen_image(QScreen* screen, QPoint names) {
    const QSize size = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, position_colour(names + QPoint(x, y)));
    return image;
}

// A session over the three screens, frozen as named, started.
struct Desktop {
    Desktop() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QList<selection_overlay::ScreenGrab> grabs;
        for (qsizetype i = 0; i < screens.size(); ++i) {
            frozen.append(frozen_image(screens[i], NAMES[i]));
            grabs.append({screens[i], QPixmap::fromImage(frozen.last())});
        }
        fake.with(grabs);
        session = std::make_unique<SelectionSession>(fake.grabber());
        QObject::connect(session.get(), &SelectionSession::captured,
                         [this](const QImage& image) { captured = image; });
        session->start();
        overlays.resize(screens.size());
        for (ScreenOverlay* overlay : fake_screens::visible_overlays())
            overlays[screens.indexOf(overlay->screen())] = overlay;
        left_overlay = overlays.value(0);
        right_overlay = overlays.value(1);
    }

    const QImage& left() const { return frozen[0]; }
    const QImage& right() const { return frozen[1]; }

    QList<QImage> frozen;
    fake_screens::Screens fake;
    std::unique_ptr<SelectionSession> session;
    QList<ScreenOverlay*> overlays;
    ScreenOverlay* left_overlay = nullptr;
    ScreenOverlay* right_overlay = nullptr;
    QImage captured;
};

// Desktop x 700 to 899, y 100 to 149: 100 by 50 on each screen.
const QRect ACROSS(QPoint(700, 100), QPoint(899, 149));

} // namespace

class TestSelectionOverlayScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void drag_across_screens_data();
    void drag_across_screens();
    void each_overlay_shows_its_part_undimmed();
    void dimmed_picture_is_as_before_data();
    void dimmed_picture_is_as_before();
};

void TestSelectionOverlayScreens::initTestCase() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 3);
    QCOMPARE(screens[1]->geometry(), QRect(800, 0, 640, 400));
    QCOMPARE(screens[1]->devicePixelRatio(), 2.0);
    QCOMPARE(screens[2]->devicePixelRatio(), 1.5);
}

void TestSelectionOverlayScreens::cleanup() {
    for (ScreenOverlay* overlay : fake_screens::all_overlays())
        overlay->close();
    QTRY_VERIFY(fake_screens::all_overlays().isEmpty());
}

void TestSelectionOverlayScreens::drag_across_screens_data() {
    QTest::addColumn<bool>("from_right"); // else from the left screen
    QTest::addColumn<QPoint>("press");    // in the pressed overlay's coordinates
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QSize>("size");
    QTest::addRow("from the left onto the right: at the right's scale")
        << false << QPoint(700, 100) << QPoint(899, 149) << QSize(400, 100);
    QTest::addRow("from the right onto the left, up and leftwards")
        << true << QPoint(99, 149) << QPoint(-100, 100) << QSize(400, 100);
    QTest::addRow("within the left: its own pixels")
        << false << QPoint(700, 100) << QPoint(799, 149) << QSize(100, 50);
}

void TestSelectionOverlayScreens::drag_across_screens() {
    QFETCH(bool, from_right);
    QFETCH(QPoint, press);
    QFETCH(QPoint, to);
    QFETCH(QSize, size);
    Desktop run;
    QVERIFY(run.left_overlay && run.right_overlay);
    ScreenOverlay* const overlay = from_right ? run.right_overlay : run.left_overlay;
    QSignalSpy resting(run.session.get(), &SelectionSession::resting);
    QTest::mousePress(overlay, Qt::LeftButton, {}, press);
    QTest::mouseMove(overlay, to);
    QTRY_COMPARE(resting.count(), 1);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);

    const QImage crop = run.captured.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(crop.size(), size);
    QCOMPARE(resting.first().first().value<QImage>(), run.captured);
    if (size.width() == 100) {
        QCOMPARE(crop, run.left().copy(ACROSS.left(), ACROSS.top(), 100, 50));
        return;
    }
    // The right screen's part one to one, from its device pixel 0,200 on.
    QCOMPARE(crop.copy(200, 0, 200, 100), run.right().copy(0, 200, 200, 100));
    // The left screen's part enlarged twice: each of its pixels near the
    // left pixel it came from.
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 200; x += 7) {
            const QPoint from = colour_position(crop.pixel(x, y));
            const QPoint expected = QPoint(700 + x / 2, 100 + y / 2);
            QVERIFY2(
                (from - expected).manhattanLength() <= 2,
                qPrintable(
                    QStringLiteral("%1,%2 shows %3,%4").arg(x).arg(y).arg(from.x()).arg(from.y())));
        }
}

void TestSelectionOverlayScreens::each_overlay_shows_its_part_undimmed() {
    Desktop run;
    QVERIFY(run.left_overlay && run.right_overlay);
    QTest::mousePress(run.left_overlay, Qt::LeftButton, {}, ACROSS.topLeft());
    QTest::mouseMove(run.left_overlay, ACROSS.bottomRight());
    QImage left = run.left_overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage right = run.right_overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
    right.setDevicePixelRatio(1.0);
    QCOMPARE(right.size(), run.right().size());

    // Inside the selection, clear of its 2-pixel outline, each overlay shows
    // its frozen image exactly where it lies; the seam between the screens
    // has no outline.
    const QRect left_inside(QPoint(702, 102), QPoint(799, 147));
    const QRect right_inside(QPoint(0, 204), QPoint(195, 295)); // device pixels
    QCOMPARE(left.copy(left_inside), run.left().copy(left_inside));
    QCOMPARE(right.copy(right_inside), run.right().copy(right_inside));

    const QRgb blue = qRgb(0, 153, 255);
    QCOMPARE(left.pixel(ACROSS.left(), 120), blue);
    QCOMPARE(left.pixel(750, ACROSS.top()), blue);
    QCOMPARE(right.pixel(100, ACROSS.top() * 2), blue);
    QCOMPARE(right.pixel(2 * 99 + 1, 240), blue);
    // Around it, dimmed.
    for (const auto& [shot, frozen, at] : {std::tuple{&left, &run.left(), QPoint(400, 400)},
                                           std::tuple{&right, &run.right(), QPoint(600, 700)}}) {
        const QRgb under = frozen->pixel(at);
        const QRgb shown = shot->pixel(at);
        QVERIFY2(std::abs(qRed(shown) - qRound(qRed(under) * (1 - 90.0 / 255))) <= 2,
                 qPrintable(QString::number(qRed(shown))));
    }
}

void TestSelectionOverlayScreens::dimmed_picture_is_as_before_data() {
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("selecting");
    QTest::addRow("scale 1") << 0 << false;
    QTest::addRow("scale 2") << 1 << false;
    QTest::addRow("scale 1.5") << 2 << false;
    QTest::addRow("scale 1, around a selection") << 0 << true;
    QTest::addRow("scale 2, around a selection") << 1 << true;
}

void TestSelectionOverlayScreens::dimmed_picture_is_as_before() {
    QFETCH(int, screen);
    QFETCH(bool, selecting);
    Desktop run;
    ScreenOverlay* const overlay = run.overlays.value(screen);
    QVERIFY(overlay);
    if (selecting) {
        QTest::mousePress(run.left_overlay, Qt::LeftButton, {}, ACROSS.topLeft());
        QTest::mouseMove(run.left_overlay, ACROSS.bottomRight());
    }
    const qreal ratio = overlay->devicePixelRatioF();
    QImage shot = overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The whole frozen image over the whole overlay, then the dim on top: the
    // picture as it has always been drawn.
    QImage expected(shot.size(), QImage::Format_RGB32);
    expected.setDevicePixelRatio(ratio);
    {
        QPainter painter(&expected);
        const QPixmap pixmap = QPixmap::fromImage(run.frozen[screen]);
        painter.drawPixmap(overlay->rect(), pixmap, pixmap.rect());
        painter.fillRect(overlay->rect(), QColor(0, 0, 0, 90));
    }

    // All of it but the banner and the selection with its outline.
    const int text_width =
        QFontMetrics(overlay->font()).horizontalAdvance(selection_overlay::HINT_TEXT.toString());
    const int left = static_cast<int>(std::floor((overlay->width() - text_width) / 2.0)) - 14;
    QRegion aside(overlay->rect());
    aside -= QRect(left, 18, text_width + 28, 34).adjusted(-2, -2, 2, 2);
    if (selecting)
        aside -= ACROSS.translated(-overlay->desktop_rect().topLeft()).adjusted(-3, -3, 3, 3);
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (aside.contains((QPointF(x, y) / ratio).toPoint()) &&
                shot.pixel(x, y) != expected.pixel(x, y))
                ++differing;
    QCOMPARE(differing, 0);
}

int main(int argc, char** argv) {
    const QTemporaryDir folder;
    QFile config(folder.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly) || config.write(SCREENS) != SCREENS.size())
        return 2;
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestSelectionOverlayScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_selection_overlay_screens.moc"
