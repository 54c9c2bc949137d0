// Screen selection on the offscreen platform, with synthetic frozen screens:
// the logical-to-device mapping, how a session ends, and what an overlay paints.
#include "fake_screens.h"
#include "selection_overlay/overlay.h"
#include "selection_overlay/session.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

using fake_screens::all_overlays;
using fake_screens::visible_overlays;

// Every device pixel names its own position, so a crop shows where it came from.
QRgb position_colour(int x, int y) {
    // Twelve bits for each coordinate: red and green hold the low eight bits of x and y, and blue
    // holds bits 8 to 11 of x in its lower half and of y in its upper half. (300, 520) gives red
    // 44, green 8 and blue 1 + 2 * 16 = 33. Colours are unique up to 4096 x 4096 pixels.
    return qRgb(x & 255, y & 255, ((x >> 8) & 15) | (((y >> 8) & 15) << 4));
}

// Undoes position_colour: from (44, 8, 33) it gets x = 44 + 256 = 300 and y = 8 + 512 = 520. It
// only makes sense for pixels shown undimmed and unblended.
QPoint colour_position(QRgb colour) {
    const int b = qBlue(colour);
    return {qRed(colour) | ((b & 15) << 8), qGreen(colour) | ((b >> 4) << 8)};
}

QImage position_image(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, position_colour(x, y));
    return image;
}

QScreen* screen() {
    return QGuiApplication::primaryScreen();
}

// `count` copies of the primary screen, each frozen as a synthetic image
// `scale` times the screen's logical size.
struct FrozenScreens {
    // The image is kept beside the fake screens so that a test can cut the expected crop from the
    // same pixels the session was given.
    explicit FrozenScreens(double scale = 1.0, int count = 1)
        : frozen(position_image((QSizeF(screen()->geometry().size()) * scale).toSize())) {
        screens.with(fake_screens::primary_screen(QPixmap::fromImage(frozen), count));
    }

    QImage frozen;
    fake_screens::Screens screens;
};

// An overlay that covers no screen, sized by hand, for the pure mapping.
std::unique_ptr<ScreenOverlay> detached_overlay(QSize size, const QPixmap& pixmap) {
    auto overlay = std::make_unique<ScreenOverlay>(nullptr, pixmap, nullptr);
    // The size matters here: the mapping compares it with the pixmap's size, so a 1920 wide
    // overlay over a 2880 wide pixmap works at scale 1.5.
    overlay->resize(size);
    return overlay;
}

// Records how a session ended, and what the screen looked like at that moment.
struct Outcome {
    int captured = 0;
    int cancelled = 0;
    QImage image;
    // Starts at -1 so that a count of 0, taken when a signal arrives, differs from no signal at
    // all.
    int overlays_visible_at_signal = -1;

    int signals_seen() const { return captured + cancelled; }
};

// The handlers write to the outcome by reference, so it has to exist for as long as the session
// may emit. The session itself is the context object, so the connections end with it.
void watch(SelectionSession& session, Outcome& outcome) {
    QObject::connect(&session, &SelectionSession::captured, &session, [&outcome](QImage image) {
        ++outcome.captured;
        outcome.image = std::move(image);
        // Counted inside the handler, which runs during the emit, so it shows whether the overlays
        // were already hidden at that moment and not merely some time later.
        outcome.overlays_visible_at_signal = static_cast<int>(visible_overlays().size());
    });
    QObject::connect(&session, &SelectionSession::cancelled, &session, [&outcome] {
        ++outcome.cancelled;
        outcome.overlays_visible_at_signal = static_cast<int>(visible_overlays().size());
    });
}

// A session on fake screens, watched from before it starts.
struct WatchedSession {
    explicit WatchedSession(double scale = 1.0, int count = 1)
        : screens(scale, count)
        , session(screens.screens.grabber()) {
        // Connected before start(), so that nothing the session emits from then on is missed.
        watch(session, outcome);
        session.start();
    }

    // Must be declared before the session: members are built in this order, and the session takes
    // its grabber from the screens.
    const FrozenScreens screens;
    SelectionSession session;
    Outcome outcome;
};

// True once every overlay in the list is destroyed.
bool all_destroyed(const QList<QPointer<ScreenOverlay>>& overlays) {
    // A QPointer turns null when its object is destroyed, so a closed overlay that still awaits
    // deletion does not count. An empty list gives true.
    return std::all_of(overlays.begin(), overlays.end(), [](const auto& o) { return o.isNull(); });
}

// Points are relative to the overlay and may lie outside it, as in a real drag past the screen's
// edge. The release is given apart from the moves because the two can differ, and a test relies on
// that.
void left_drag(ScreenOverlay* overlay, QPoint from, const QList<QPoint>& moves, QPoint release) {
    QTest::mousePress(overlay, Qt::LeftButton, {}, from);
    for (const QPoint& point : moves)
        QTest::mouseMove(overlay, point);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, release);
}

} // namespace

// Most tests start a WatchedSession or their own session, send synthetic mouse and key events to
// visible_overlays(), and read the Outcome. Signals from input are expected before the event call
// returns, so they are checked with plain QCOMPARE; destruction and failures need the event loop,
// so they are awaited with QTRY macros.
class TestSelectionOverlay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void round_half_even_data();
    void round_half_even();
    void physical_rect_data();
    void physical_rect();
    void crop_across_screens_data();
    void crop_across_screens();

    void drag_ends_session_data();
    void drag_ends_session();
    void rest_offers_what_the_release_delivers_data();
    void rest_offers_what_the_release_delivers();
    void moving_off_a_rest_is_told_once();
    void signal_follows_closing_data();
    void signal_follows_closing();
    void escape_mid_drag_cancels();
    void other_buttons_change_nothing_data();
    void other_buttons_change_nothing();
    void release_without_press_is_ignored();
    void calls_after_end_emit_nothing_data();
    void calls_after_end_emit_nothing();
    void overlay_lost_cancels_data();
    void overlay_lost_cancels();
    void no_screens_cancels_after_start_returns();
    void destroying_session_closes_overlays_silently();
    void overlays_wait_for_a_later_answer();
    void destroying_session_before_the_answer_is_silent();
    void failed_grab_cancels_with_its_message_data();
    void failed_grab_cancels_with_its_message();

    void overlay_covers_its_screen();
    void paints_dim_selection_outline_and_banner_data();
    void paints_dim_selection_outline_and_banner();
};

// Qt Test runs this once before all tests. A drag from x = 780 to 900 is expected to be cut to 20
// columns, which holds only if the screen is 800 wide.
void TestSelectionOverlay::initTestCase() {
    // The drag rows below are written for the offscreen platform's screen.
    QCOMPARE(screen()->geometry(), QRect(0, 0, 800, 800));
}

void TestSelectionOverlay::cleanup() {
    // No overlay of one test may linger into the next.
    for (ScreenOverlay* overlay : all_overlays())
        overlay->close();
    // A closed overlay is deleted later by the event loop, so the check has to keep that loop
    // running until none is left.
    QTRY_VERIFY(all_overlays().isEmpty());
}

// Rows 4.5, 0.5 and -4.5 tell this rule from std::round, which gives 5, 1 and -5. Rows 7.5 and
// -1.5 tell it from rounding halves towards zero, which gives 7 and -1.
void TestSelectionOverlay::round_half_even_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::addRow("4.5 goes down to even") << 4.5 << 4;
    QTest::addRow("7.5 goes up to even") << 7.5 << 8;
    QTest::addRow("0.5 goes to zero") << 0.5 << 0;
    QTest::addRow("-4.5 goes up to even") << -4.5 << -4;
    QTest::addRow("-1.5 goes down to even") << -1.5 << -2;
    QTest::addRow("just below a half rounds down") << 2.4999 << 2;
    QTest::addRow("just above a half rounds up") << 2.5001 << 3;
    QTest::addRow("negative non-half rounds to nearest") << -2.6 << -3;
    QTest::addRow("integers stay") << 17.0 << 17;
}

void TestSelectionOverlay::round_half_even() {
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(selection_overlay::internal::round_half_even(value), expected);
}

// The scale is the pixmap's size over the overlay's. A null expected rectangle means only that the
// result must be empty.
void TestSelectionOverlay::physical_rect_data() {
    QTest::addColumn<QSize>("overlay_size");
    QTest::addColumn<QSize>("pixmap_size");
    QTest::addColumn<QRect>("logical");
    QTest::addColumn<QRect>("expected");
    const QSize full_hd(1920, 1080);
    QTest::addRow("scale 1 is the identity")
        << full_hd << full_hd << QRect(10, 20, 30, 40) << QRect(10, 20, 30, 40);
    // Position and size are rounded separately, halves to even: x 4.5 to 4, y 7.5 to 8, width 4.5
    // to 4, height 10.5 to 10. Rounding the far edge instead would give a width of 5, as 6 * 1.5 =
    // 9 less 4.
    QTest::addRow("scale 1.5 scales edges and sizes by themselves")
        << full_hd << QSize(2880, 1620) << QRect(3, 5, 3, 7) << QRect(4, 8, 4, 10);
    // The products are 2.5, 7.5, 12.5 and 3.75, which round to 2, 8, 12 and 4.
    QTest::addRow("scale 1.25") << QSize(1536, 864) << full_hd << QRect(2, 6, 10, 3)
                                << QRect(2, 8, 12, 4);
    // 3 * 0.5 = 1.5 rounds to 2, so a selection large enough on screen can become too small in
    // device pixels.
    QTest::addRow("scale 0.5 shrinks 3x3 below 3 pixels")
        << full_hd << QSize(960, 540) << QRect(10, 10, 3, 3) << QRect(5, 5, 2, 2);
    // A QRect built from two points includes both, so this one is 201 wide and 101 high; only
    // columns 1900 to 1919 exist.
    QTest::addRow("drag past the right edge is cut to this screen")
        << full_hd << full_hd << QRect(QPoint(1900, 100), QPoint(2100, 200))
        << QRect(1900, 100, 20, 101);
    QTest::addRow("only 2 columns left of the right edge")
        << full_hd << full_hd << QRect(QPoint(1918, 100), QPoint(2100, 300))
        << QRect(1918, 100, 2, 201);
    QTest::addRow("negative origin is clamped to the image")
        << full_hd << full_hd << QRect(-10, -10, 20, 20) << QRect(0, 0, 10, 10);
    // x is -4.5 and becomes -4, y is -1.5 and becomes -2, and both sizes are 15. Cutting at 0
    // afterwards leaves 15 - 4 = 11 columns and 15 - 2 = 13 rows; cutting first would leave more.
    QTest::addRow("negative halves round to even before clamping")
        << full_hd << QSize(2880, 1620) << QRect(-3, -1, 10, 10) << QRect(0, 0, 11, 13);
    QTest::addRow("fully outside gives an empty rectangle")
        << full_hd << full_hd << QRect(2000, 100, 50, 50) << QRect();
    QTest::addRow("empty grab gives an empty rectangle")
        << full_hd << QSize() << QRect(10, 10, 50, 50) << QRect();
}

void TestSelectionOverlay::physical_rect() {
    QFETCH(QSize, overlay_size);
    QFETCH(QSize, pixmap_size);
    QFETCH(QRect, logical);
    QFETCH(QRect, expected);
    QPixmap pixmap;
    // QSize() is invalid, so the pixmap stays null in that row and stands for a grab that gave
    // nothing.
    if (pixmap_size.isValid()) {
        pixmap = QPixmap(pixmap_size);
        pixmap.fill(Qt::gray);
    }
    const auto overlay = detached_overlay(overlay_size, pixmap);
    const QRect mapped = overlay->physical_rect(logical);
    // Any empty rectangle will do here, wherever it lies, so the position is only printed and not
    // compared.
    if (expected.isNull())
        QVERIFY2(mapped.isEmpty(), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(mapped.x())
                                                  .arg(mapped.y())
                                                  .arg(mapped.width())
                                                  .arg(mapped.height())));
    else
        QCOMPARE(mapped, expected);
}

namespace {

using selection_overlay::FrozenScreen;

// A frozen screen at this desktop place, `scale` device pixels per logical
// one: one colour all over, or (no colour) each device pixel naming its own
// position.
FrozenScreen frozen_screen(const QRect& desktop, double scale, QColor colour = {}) {
    // Sized in device pixels, while the desktop rectangle stays logical; the crop has to get each
    // screen's scale from the two.
    QImage image = position_image((QSizeF(desktop.size()) * scale).toSize());
    if (colour.isValid())
        image.fill(colour);
    return {desktop, QPixmap::fromImage(image)};
}

} // namespace

// The expected crop is split into three areas: pixels copied exactly from one screen, red ones
// from the coarser screen, and black ones from no screen. Together they must fill it, so a new row
// has to account for each pixel.
void TestSelectionOverlay::crop_across_screens_data() {
    QTest::addColumn<QList<FrozenScreen>>("screens");
    QTest::addColumn<QRect>("selection");
    // Null: nothing to deliver. Else the crop's size, and within it the area
    // cut one to one from the named screen's pixels, from `source` on.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("exact_screen");
    QTest::addColumn<QRect>("exact_area");
    QTest::addColumn<QPoint>("source");
    // Where the red screen's pixels, resized, and black (no screen) are.
    QTest::addColumn<QRect>("red_area");
    QTest::addColumn<QRect>("black_area");
    const QColor red(200, 0, 0);
    // A single colour stays the same when enlarged, so the resized part can be checked exactly
    // whatever the filter does.
    const FrozenScreen left_red = frozen_screen(QRect(0, 0, 800, 600), 1.0, red);
    const FrozenScreen right_at_2 = frozen_screen(QRect(800, 0, 640, 400), 2.0);
    const QRect across(QPoint(700, 100), QPoint(899, 149)); // 100 + 100 by 50
    // The selection begins 100 logical pixels into the right screen on both axes, hence source
    // (200, 200) and twice the size at scale 2.
    QTest::addRow("one screen: its own device pixels")
        << QList<FrozenScreen>{left_red, right_at_2} << QRect(900, 100, 40, 30) << QSize(80, 60)
        << 1 << QRect(0, 0, 80, 60) << QPoint(200, 200) << QRect() << QRect();
    // The finer scale of 2 applies to the whole crop: 200 x 50 logical pixels become 400 x 100.
    // The first 200 columns are the enlarged red screen; the rest starts at the right screen's own
    // column 0, row 200.
    QTest::addRow("across: the finer screen one to one, the other enlarged to its scale")
        << QList<FrozenScreen>{left_red, right_at_2} << across << QSize(400, 100) << 1
        << QRect(200, 0, 200, 100) << QPoint(0, 200) << QRect(0, 0, 200, 100) << QRect();
    // Swapping the list moves the finer screen to index 0 and must change nothing else, so the
    // order of the screens has no say.
    QTest::addRow("the same, the finer screen listed first")
        << QList<FrozenScreen>{right_at_2, left_red} << across << QSize(400, 100) << 0
        << QRect(200, 0, 200, 100) << QPoint(0, 200) << QRect(0, 0, 200, 100) << QRect();
    // The right screen ends at y = 400, halfway down the selection. Its 20 remaining rows start at
    // device row 760 and give 40 rows, with 40 black rows below, while the taller red screen fills
    // the left side all the way.
    QTest::addRow("below the smaller screen lies no screen: black")
        << QList<FrozenScreen>{left_red, right_at_2} << QRect(QPoint(780, 380), QPoint(819, 419))
        << QSize(80, 80) << 1 << QRect(40, 0, 40, 40) << QPoint(0, 760) << QRect(0, 0, 40, 80)
        << QRect(40, 40, 40, 40);
    // Five logical columns on each side of the border are 7.5 device pixels, rounded to 8. The
    // crop is thus 16 wide, not the 15 that ten columns times 1.5 would give, and the two parts
    // touch.
    QTest::addRow("at scale 1.5 edges meet without a gap")
        << QList<FrozenScreen>{left_red, frozen_screen(QRect(800, 0, 640, 400), 1.5)}
        << QRect(QPoint(795, 10), QPoint(804, 19)) << QSize(16, 15) << 1 << QRect(8, 0, 8, 15)
        << QPoint(0, 15) << QRect(0, 0, 8, 15) << QRect();
    // Both screens cover the same desktop area, yet the result has no red in it: the copy at scale
    // 2 supplies every pixel.
    QTest::addRow("a mirror of a screen adds nothing, the finer copy is used")
        << QList<FrozenScreen>{frozen_screen(QRect(0, 0, 800, 600), 1.0, red),
                               frozen_screen(QRect(0, 0, 800, 600), 2.0)}
        << QRect(10, 20, 30, 40) << QSize(60, 80) << 1 << QRect(0, 0, 60, 80) << QPoint(20, 40)
        << QRect() << QRect();
    QTest::addRow("on no screen at all")
        << QList<FrozenScreen>{left_red, right_at_2} << QRect(900, 500, 50, 50) << QSize() << 0
        << QRect() << QPoint() << QRect() << QRect();
    // Two logical rows would be four device rows at scale 2, but the selection is still refused,
    // so across screens the smallest size is not judged by the enlarged result.
    QTest::addRow("2 logical pixels high across screens")
        << QList<FrozenScreen>{left_red, right_at_2} << QRect(QPoint(700, 100), QPoint(899, 101))
        << QSize() << 0 << QRect() << QPoint() << QRect() << QRect();
}

void TestSelectionOverlay::crop_across_screens() {
    QFETCH(QList<FrozenScreen>, screens);
    QFETCH(QRect, selection);
    QFETCH(QSize, size);
    QFETCH(int, exact_screen);
    QFETCH(QRect, exact_area);
    QFETCH(QPoint, source);
    QFETCH(QRect, red_area);
    QFETCH(QRect, black_area);
    const auto plan = selection_overlay::plan_crop(screens, selection);
    // An invalid size marks a row without a crop; the plan itself must already be missing, so
    // cut_crop is not called.
    if (!size.isValid()) {
        QVERIFY(!plan);
        return;
    }
    QVERIFY(plan);
    const QImage crop =
        selection_overlay::cut_crop(*plan, screens).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(crop.size(), size);
    const QImage frozen =
        screens[exact_screen].pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    // Exact equality shows that the finer screen's pixels are copied one to one and not resampled.
    QCOMPARE(crop.copy(exact_area), frozen.copy(QRect(source, exact_area.size())));
    // A null rectangle has its bottom above its top, so the loops do not run and rows without such
    // an area pass.
    const auto all = [&](const QRect& area, QRgb colour) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (crop.pixel(x, y) != colour)
                    return false;
        return true;
    };
    QVERIFY(all(red_area, qRgb(200, 0, 0)));
    QVERIFY(all(black_area, qRgb(0, 0, 0)));
    // Nothing else: the areas fill the crop.
    QCOMPARE(exact_area.width() * exact_area.height() + red_area.width() * red_area.height() +
                 black_area.width() * black_area.height(),
             size.width() * size.height());
}

// Drags count both end points, so moving from 100 to 102 selects three pixels. The rows try the
// three-pixel minimum from several sides: by plain size, by scale and by what the screen's edge
// leaves over.
void TestSelectionOverlay::drag_ends_session_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QRect>("crop"); // null: cancelled
    const QPoint p(100, 100);
    QTest::addRow("click without movement is 1x1, cancelled")
        << 1.0 << p << QList<QPoint>{} << p << QRect();
    QTest::addRow("2x2 is cancelled")
        << 1.0 << p << QList<QPoint>{{101, 101}} << QPoint(101, 101) << QRect();
    QTest::addRow("3x3 includes both corners, captured")
        << 1.0 << p << QList<QPoint>{{102, 102}} << QPoint(102, 102) << QRect(100, 100, 3, 3);
    QTest::addRow("3 wide but 2 high is cancelled")
        << 1.0 << p << QList<QPoint>{{102, 101}} << QPoint(102, 101) << QRect();
    // From (10, 10) to the last move at (50, 40) is 41 x 31. Using the release at (300, 300) would
    // give 291 x 291, so the row shows which point counts.
    QTest::addRow("the last move ends the rectangle, not the release")
        << 1.0 << QPoint(10, 10) << QList<QPoint>{{30, 30}, {50, 40}} << QPoint(300, 300)
        << QRect(10, 10, 41, 31);
    // The corners are swapped in this direction, and the start point still belongs to the
    // selection: 200 - 100 + 1 = 101 columns and 51 rows.
    QTest::addRow("drag towards the upper left includes both corners too")
        << 1.0 << QPoint(200, 150) << QList<QPoint>{{100, 100}} << QPoint(100, 100)
        << QRect(100, 100, 101, 51);
    // Logical 10 to 29 is 20 pixels, times 1.5 is 30; the origin (10, 20) moves to (15, 30).
    QTest::addRow("scale 1.5 crops in device pixels")
        << 1.5 << QPoint(10, 20) << QList<QPoint>{{29, 39}} << QPoint(29, 39)
        << QRect(15, 30, 30, 30);
    // Three logical pixels become 1.5, rounded to 2, so the minimum applies after scaling.
    QTest::addRow("scale 0.5 turns 3x3 into less than 3 pixels, cancelled")
        << 0.5 << p << QList<QPoint>{{102, 102}} << QPoint(102, 102) << QRect();
    QTest::addRow("drag past the right edge keeps this screen's part")
        << 1.0 << QPoint(780, 100) << QList<QPoint>{{900, 200}} << QPoint(900, 200)
        << QRect(780, 100, 20, 101);
    QTest::addRow("2 columns left of the right edge is cancelled")
        << 1.0 << QPoint(798, 100) << QList<QPoint>{{900, 300}} << QPoint(900, 300) << QRect();
    QTest::addRow("drag off the upper left keeps 1 pixel, cancelled")
        << 1.0 << QPoint(1, 1) << QList<QPoint>{{-50, -50}} << QPoint(-50, -50) << QRect();
}

void TestSelectionOverlay::drag_ends_session() {
    QFETCH(double, scale);
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, release);
    QFETCH(QRect, crop);
    WatchedSession run(scale);
    QCOMPARE(visible_overlays().size(), 1);

    left_drag(visible_overlays().first(), press, moves, release);

    // Checked without waiting: the session must have ended by the time the release returns.
    QCOMPARE(run.outcome.signals_seen(), 1);
    if (crop.isNull()) {
        QCOMPARE(run.outcome.cancelled, 1);
        return;
    }
    QCOMPARE(run.outcome.captured, 1);
    QCOMPARE(run.outcome.image.size(), crop.size());
    // Exactly the frozen pixels, unscaled.
    QCOMPARE(run.outcome.image.convertToFormat(QImage::Format_RGB32),
             run.screens.frozen.copy(crop));
}

void TestSelectionOverlay::rest_offers_what_the_release_delivers_data() {
    // Shares the rows of drag_ends_session, since the rest must offer the same crop as the
    // release. A row added there runs here too, including the wait for a rest when its crop is
    // null.
    drag_ends_session_data();
}

void TestSelectionOverlay::rest_offers_what_the_release_delivers() {
    QFETCH(double, scale);
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, release);
    QFETCH(QRect, crop);
    WatchedSession run(scale);
    QSignalSpy resting(&run.session, &SelectionSession::resting);
    ScreenOverlay* const overlay = visible_overlays().first();
    QTest::mousePress(overlay, Qt::LeftButton, {}, press);
    for (const QPoint& point : moves)
        QTest::mouseMove(overlay, point);
    if (crop.isNull()) {
        // Nothing a release could deliver is worth reading ahead.
        QTest::qWait(3 * int(selection_overlay::internal::REST_INTERVAL.count()));
        // Three rest intervals have passed with the pointer still and the button down, long enough
        // for a rest to have been announced.
        QCOMPARE(resting.count(), 0);
    } else {
        QTRY_COMPARE(resting.count(), 1);
    }
    QCOMPARE(run.outcome.signals_seen(), 0); // a rest ends nothing
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, release);
    if (crop.isNull())
        return;
    QCOMPARE(run.outcome.captured, 1);
    // The image offered at rest must equal the captured one, so work started early on the first is
    // still valid for the second.
    QCOMPARE(resting.first().first().value<QImage>(), run.outcome.image);
}

// Follows one drag through two rests. selection_changed must come only when an announced rest
// stops being true, not for each movement and not for the release.
void TestSelectionOverlay::moving_off_a_rest_is_told_once() {
    WatchedSession run;
    QSignalSpy resting(&run.session, &SelectionSession::resting);
    QSignalSpy changed(&run.session, &SelectionSession::selection_changed);
    ScreenOverlay* const overlay = visible_overlays().first();
    QTest::mousePress(overlay, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(overlay, {300, 200});
    QTRY_COMPARE(resting.count(), 1);
    QCOMPARE(changed.count(), 0);
    // Twenty moves in a row, none followed by a pause; only the first leaves the rest, hence a
    // single change below.
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(overlay, QPoint(300 + i, 200));
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE(resting.count(), 2);
    // The pointer ended at x = 320, so the second rest covers columns 100 to 320, which are 221,
    // and rows 100 to 200, which are 101.
    QCOMPARE(resting.last().first().value<QImage>(),
             run.screens.frozen.copy(QRect(100, 100, 221, 101)));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, {320, 200});
    // Releasing where the pointer already rests changes no selection, so the count stays at one.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(run.outcome.captured, 1);
}

void TestSelectionOverlay::signal_follows_closing_data() {
    QTest::addColumn<bool>("by_drag");
    QTest::addRow("captured") << true;
    QTest::addRow("cancelled by Escape") << false;
}

void TestSelectionOverlay::signal_follows_closing() {
    QFETCH(bool, by_drag);
    // Two overlays, so the test can see that ending the session through one of them also takes
    // away the other.
    WatchedSession run(1.0, 2);
    const QList<ScreenOverlay*> shown = visible_overlays();
    QCOMPARE(shown.size(), 2);
    QList<QPointer<ScreenOverlay>> watched(shown.begin(), shown.end());

    // Uses the second overlay on purpose: the first must not be special.
    if (by_drag)
        left_drag(shown[1], {10, 10}, {{40, 40}}, {40, 40});
    else
        QTest::keyClick(shown[1], Qt::Key_Escape);

    QCOMPARE(run.outcome.signals_seen(), 1);
    QCOMPARE(by_drag ? run.outcome.captured : run.outcome.cancelled, 1);
    QCOMPARE(run.outcome.overlays_visible_at_signal, 0);
    // Closed from inside an overlay's own handler, so destroyed only later.
    for (const auto& overlay : watched)
        QVERIFY(!overlay.isNull());
    // The deletion waits for the event loop; the count is checked once more after it, because
    // destroying the overlays must not be taken for a lost overlay and reported as another cancel.
    QTRY_VERIFY(all_destroyed(watched));
    QCOMPARE(run.outcome.signals_seen(), 1);
}

void TestSelectionOverlay::escape_mid_drag_cancels() {
    WatchedSession run;
    ScreenOverlay* overlay = visible_overlays().first();
    const QPointer<ScreenOverlay> guard(overlay);

    QTest::mousePress(overlay, Qt::LeftButton, {}, {10, 10});
    QTest::mouseMove(overlay, {200, 200});
    QTest::keyClick(overlay, Qt::Key_Escape);
    QCOMPARE(run.outcome.cancelled, 1);
    // The overlay still exists although the session has ended, so the release below reaches a live
    // widget, as it would when a user lets go of the button after Escape.
    QVERIFY(guard);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, {200, 200});

    // The dragged area was large enough to capture, so a late release that still counted would
    // show up here.
    QCOMPARE(run.outcome.captured, 0);
    QCOMPARE(run.outcome.signals_seen(), 1);
    // The user's own cancel carries no failure.
    QCOMPARE(run.session.failure(), QString());
}

void TestSelectionOverlay::other_buttons_change_nothing_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addRow("right") << Qt::RightButton;
    QTest::addRow("middle") << Qt::MiddleButton;
}

// Presses, moves and releases with another button, and a key other than Escape, must neither end
// the session nor start a drag. A following left drag shows that the state is untouched.
void TestSelectionOverlay::other_buttons_change_nothing() {
    QFETCH(Qt::MouseButton, button);
    WatchedSession run;
    ScreenOverlay* overlay = visible_overlays().first();

    QTest::mousePress(overlay, button, {}, {300, 300});
    QTest::mouseMove(overlay, {400, 400});
    QTest::mouseRelease(overlay, button, {}, {400, 400});
    QTest::keyClick(overlay, Qt::Key_A);
    QCOMPARE(run.outcome.signals_seen(), 0);
    QVERIFY(overlay->isVisible());

    // The other button's press left no drag behind: the next left drag is its own.
    left_drag(overlay, {20, 30}, {{29, 39}}, {29, 39});
    QCOMPARE(run.outcome.captured, 1);
    QCOMPARE(run.outcome.image.size(), QSize(10, 10));
    // The size alone would not reveal a drag that began elsewhere; the first pixel's colour names
    // its place in the frozen image.
    QCOMPARE(colour_position(run.outcome.image.pixel(0, 0)), QPoint(20, 30));
}

void TestSelectionOverlay::release_without_press_is_ignored() {
    WatchedSession run;
    ScreenOverlay* overlay = visible_overlays().first();

    // The session is running but no drag has begun, so there is no rectangle to end and the
    // overlay stays up.
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, {50, 50});
    QCOMPARE(run.outcome.signals_seen(), 0);
    QVERIFY(overlay->isVisible());
}

void TestSelectionOverlay::calls_after_end_emit_nothing_data() {
    QTest::addColumn<bool>("by_drag");
    QTest::addRow("after a capture") << true;
    QTest::addRow("after a cancel") << false;
}

void TestSelectionOverlay::calls_after_end_emit_nothing() {
    QFETCH(bool, by_drag);
    WatchedSession run;
    const QPointer<ScreenOverlay> overlay = visible_overlays().first();

    if (by_drag)
        left_drag(overlay, {10, 10}, {{40, 40}}, {40, 40});
    else
        run.session.cancel();
    QCOMPARE(run.outcome.signals_seen(), 1);

    // finish() below gets this pointer, so the overlay must still be alive, which holds because
    // its deletion has not yet been processed.
    QVERIFY(overlay);
    // A 100 x 100 area would be a valid capture in a running session, so silence here comes from
    // the session having ended and not from the size.
    run.session.finish(overlay, QRect(0, 0, 100, 100));
    run.session.cancel();
    // A session is used once: a start after the end must not bring overlays back either.
    run.session.start();
    QCOMPARE(run.outcome.signals_seen(), 1);
    QVERIFY(visible_overlays().isEmpty());
}

void TestSelectionOverlay::overlay_lost_cancels_data() {
    QTest::addColumn<bool>("destroyed");
    QTest::addRow("closed by the window system") << false;
    QTest::addRow("destroyed without a close") << true;
}

// Losing one overlay ends the whole session as a single cancel and takes the other overlay with
// it. Both ways of losing it are tried because a destroyed widget need not get a close event
// first.
void TestSelectionOverlay::overlay_lost_cancels() {
    QFETCH(bool, destroyed);
    WatchedSession run(1.0, 2);
    const QList<ScreenOverlay*> shown = visible_overlays();
    QCOMPARE(shown.size(), 2);
    const QPointer<ScreenOverlay> lost = shown[0];
    const QPointer<ScreenOverlay> other = shown[1];

    if (destroyed)
        lost->deleteLater();
    else
        lost->close();
    // Runs the event loop until the overlay is gone, which both deleteLater() and the deletion
    // after close() need.
    QTRY_VERIFY(lost.isNull());

    QCOMPARE(run.outcome.cancelled, 1);
    QCOMPARE(run.outcome.signals_seen(), 1);
    // The second overlay may already be deleted or may only be hidden at this point, as the loop
    // above ran for an unknown number of turns.
    QVERIFY(!other || !other->isVisible());
    QTRY_VERIFY(other.isNull());
    // The session holds no dangling overlay: ending it again touches nothing.
    run.session.cancel();
    run.session.finish(nullptr, QRect(0, 0, 100, 100));
    QCOMPARE(run.outcome.signals_seen(), 1);
}

void TestSelectionOverlay::no_screens_cancels_after_start_returns() {
    SelectionSession session(fake_screens::Screens().grabber());
    Outcome outcome;
    watch(session, outcome);
    session.start();
    // A cancel inside start() would reach the caller before start() returned, so it must come
    // later, from the event loop.
    QCOMPARE(outcome.signals_seen(), 0);
    QTRY_COMPARE(outcome.cancelled, 1);
    // Lets the event loop run a little longer so that a second, late signal would be caught.
    QTest::qWait(20);
    QCOMPARE(outcome.signals_seen(), 1);
}

void TestSelectionOverlay::destroying_session_closes_overlays_silently() {
    const FrozenScreens screens(1.0, 2);
    // Lives outside the block, so the handlers would still have a valid target for a signal sent
    // while the session is being destroyed.
    Outcome outcome;
    QList<QPointer<ScreenOverlay>> watched;
    {
        SelectionSession session(screens.screens.grabber());
        watch(session, outcome);
        session.start();
        const QList<ScreenOverlay*> shown = visible_overlays();
        watched = {shown.begin(), shown.end()};
        QCOMPARE(watched.size(), 2);
    }
    // Hidden at once when the session goes, although the widgets themselves are destroyed only as
    // the event loop runs on.
    QVERIFY(visible_overlays().isEmpty());
    QTRY_VERIFY(all_destroyed(watched));
    QCOMPARE(outcome.signals_seen(), 0);
}

void TestSelectionOverlay::overlays_wait_for_a_later_answer() {
    FrozenScreens frozen;
    frozen.screens.answering_later();
    SelectionSession session(frozen.screens.grabber());
    Outcome outcome;
    watch(session, outcome);
    session.start();
    QVERIFY(frozen.screens.waiting());
    // Runs what is already queued, so the empty screen below is due to the missing answer and not
    // to events still pending.
    QCoreApplication::processEvents();
    QVERIFY(visible_overlays().isEmpty());
    QCOMPARE(outcome.signals_seen(), 0);
    // Still the same attempt: a second start asks for nothing.
    session.start();
    QCOMPARE(frozen.screens.asked(), 1);

    QVERIFY(frozen.screens.answer());
    // Read straight after the answer with no event loop between, so the overlays have to be shown
    // from within it.
    const QList<ScreenOverlay*> shown = visible_overlays();
    QCOMPARE(shown.size(), 1);
    left_drag(shown.first(), {20, 30}, {{29, 39}}, {29, 39});
    QCOMPARE(outcome.captured, 1);
    QCOMPARE(outcome.image.convertToFormat(QImage::Format_RGB32),
             frozen.frozen.copy(QRect(20, 30, 10, 10)));
    // After the capture, start() must not ask for another grab; the count of requests stays at
    // one.
    session.start();
    QCOMPARE(frozen.screens.asked(), 1);
}

// Destroys the session while its grab is still open. An answer afterwards must find no one
// waiting, and neither overlays nor signals may come of it.
void TestSelectionOverlay::destroying_session_before_the_answer_is_silent() {
    FrozenScreens frozen;
    frozen.screens.answering_later();
    Outcome outcome;
    {
        SelectionSession session(frozen.screens.grabber());
        watch(session, outcome);
        session.start();
        QVERIFY(frozen.screens.waiting());
    }
    // The grabber went with the session and will never answer.
    QVERIFY(!frozen.screens.waiting());
    QVERIFY(!frozen.screens.answer());
    QCoreApplication::processEvents();
    QVERIFY(all_overlays().isEmpty());
    QCOMPARE(outcome.signals_seen(), 0);
}

void TestSelectionOverlay::failed_grab_cancels_with_its_message_data() {
    QTest::addColumn<bool>("later");
    QTest::addRow("failing at once") << false;
    QTest::addRow("failing after start returned") << true;
}

void TestSelectionOverlay::failed_grab_cancels_with_its_message() {
    QFETCH(bool, later);
    const QString message = QStringLiteral("The desktop refused to share the screen.");
    fake_screens::Screens screens;
    screens.failing(message);
    if (later)
        screens.answering_later();
    SelectionSession session(screens.grabber());
    Outcome outcome;
    watch(session, outcome);
    session.start();
    // Never inside start(): the caller sees it from the event loop.
    QCOMPARE(outcome.signals_seen(), 0);
    // The failure arrives here while the test's own call is running, and even then the cancel has
    // to wait for the event loop, as the next check shows.
    if (later)
        QVERIFY(screens.answer());
    QCOMPARE(outcome.signals_seen(), 0);
    QTRY_COMPARE(outcome.cancelled, 1);
    QCOMPARE(outcome.overlays_visible_at_signal, 0);
    // The text is kept on the session because the cancelled signal carries none; a cancel by
    // Escape leaves it empty.
    QCOMPARE(session.failure(), message);
    QVERIFY(all_overlays().isEmpty());
    // Neither call may emit again or ask for a second grab once the failure has been reported.
    session.cancel();
    session.start();
    QCOMPARE(outcome.signals_seen(), 1);
    QCOMPARE(screens.asked(), 1);
}

void TestSelectionOverlay::overlay_covers_its_screen() {
    const FrozenScreens screens;
    SelectionSession session(screens.screens.grabber());
    session.start();
    ScreenOverlay* overlay = visible_overlays().first();
    QCOMPARE(overlay->windowFlags(), Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    // cleanup() depends on this attribute: it closes overlays and then waits until they are
    // destroyed.
    QVERIFY(overlay->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(overlay->cursor().shape(), Qt::CrossCursor);
    QCOMPARE(overlay->windowTitle(), QStringLiteral("Select a screen area"));
    QCOMPARE(overlay->accessibleName(), QStringLiteral("Screen area selection overlay"));
    QCOMPARE(overlay->focusPolicy(), Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, so plain hovering does
    // not reach the overlay.
    QVERIFY(!overlay->hasMouseTracking());
    QCOMPARE(overlay->screen(), screen());
    // The overlay covers the screen by its geometry, with no full-screen or maximised state set,
    // as the next check confirms.
    QCOMPARE(overlay->geometry(), screen()->geometry());
    QVERIFY(overlay->windowState() == Qt::WindowNoState);
}

void TestSelectionOverlay::paints_dim_selection_outline_and_banner_data() {
    QTest::addColumn<double>("scale");
    QTest::addRow("scale 1") << 1.0;
    QTest::addRow("scale 2 shows device pixels of the selection") << 2.0;
}

void TestSelectionOverlay::paints_dim_selection_outline_and_banner() {
    QFETCH(double, scale);
    WatchedSession run(scale);
    ScreenOverlay* overlay = visible_overlays().first();
    const QRect selection(QPoint(200, 150), QPoint(399, 299));
    QTest::mousePress(overlay, Qt::LeftButton, {}, selection.topLeft());
    // No release follows, so the drag stays open and the selection is still painted when the
    // overlay is grabbed.
    QTest::mouseMove(overlay, selection.bottomRight());
    const QImage shot = overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), overlay->size());

    // Finds the frozen pixel behind a logical point: at scale 2, (100, 400) is looked up at (200,
    // 800).
    const auto frozen_at = [&](QPoint logical) {
        return run.screens.frozen.pixel((QPointF(logical) * scale).toPoint());
    };
    const auto near = [](int actual, int expected) { return std::abs(actual - expected) <= 2; };
    // Painting black with opacity a leaves 1 - a of each channel. keep is that remaining share,
    // and each channel may be off by 2 for rounding.
    const auto dimmed = [&](QRgb under, QRgb actual, double keep) {
        return near(qRed(actual), qRound(qRed(under) * keep)) &&
               near(qGreen(actual), qRound(qGreen(under) * keep)) &&
               near(qBlue(actual), qRound(qBlue(under) * keep));
    };
    // About 0.647: a frozen channel of 200 should show as 129 outside the selection.
    const double dim = 1.0 - 90.0 / 255.0;

    // Outside the selection the frozen image shows dimmed.
    for (const QPoint at : {QPoint(100, 400), QPoint(600, 100), QPoint(20, 780)})
        QVERIFY2(dimmed(frozen_at(at), shot.pixel(at), dim), qPrintable(QString::number(at.x())));

    // Inside it shows undimmed, from the matching place of the frozen image.
    for (const QPoint at : {QPoint(210, 160), QPoint(300, 220), QPoint(390, 290)}) {
        // The colour tells which frozen pixel is shown. At scale 2 the point (300, 220) should
        // show (600, 440), so a selection painted from the unscaled place would fail here.
        const QPoint source = colour_position(shot.pixel(at));
        const QPoint expected = (QPointF(at) * scale).toPoint();
        QVERIFY2((source - expected).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 shows %3,%4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(source.x())
                                .arg(source.y())));
    }

    // A blue outline on the selection's edges.
    const QRgb blue = qRgb(0, 153, 255);
    QCOMPARE(shot.pixel(selection.left(), 220), blue);
    // right() and bottom() are the last pixels inside the selection, 399 and 299, so the outline
    // lies within the selected area on these sides too.
    QCOMPARE(shot.pixel(selection.right(), 220), blue);
    QCOMPARE(shot.pixel(300, selection.top()), blue);
    QCOMPARE(shot.pixel(300, selection.bottom()), blue);

    // The banner: centred, 18 down, 34 high, T + 28 wide, dark over the dim.
    const int text_width =
        QFontMetrics(overlay->font()).horizontalAdvance(selection_overlay::HINT_TEXT.toString());
    // The text is centred, with 14 pixels of padding each side. For an 800 wide overlay and a 301
    // wide text, 249.5 goes down to 249, so the banner runs from 235 to 563.
    const int left = static_cast<int>(std::floor((overlay->width() - text_width) / 2.0)) - 14;
    const int right = left + text_width + 28 - 1;
    const int middle = 18 + 17;
    // The banner lies on top of the dimmed screen, so the two shares multiply: 0.647 times 0.333
    // leaves about 0.216 of the frozen colour.
    const double banner = dim * (1.0 - 170.0 / 255.0);
    // Four points just inside the banner: near both ends on its middle row, in its second row and
    // in its last, 18 + 33 = 51.
    for (const QPoint at : {QPoint(left + 2, middle), QPoint(right - 2, middle),
                            QPoint(left + 20, 18 + 1), QPoint(left + 20, 18 + 33)})
        QVERIFY2(dimmed(frozen_at(at), shot.pixel(at), banner),
                 qPrintable(QStringLiteral("banner at %1,%2").arg(at.x()).arg(at.y())));
    // The same places a little outside, where only the dim may show. Together the two sets pin the
    // banner's edges to within a few pixels.
    for (const QPoint at : {QPoint(left - 2, middle), QPoint(right + 2, middle),
                            QPoint(left + 20, 18 - 2), QPoint(left + 20, 18 + 36)})
        QVERIFY2(dimmed(frozen_at(at), shot.pixel(at), dim),
                 qPrintable(QStringLiteral("beside banner at %1,%2").arg(at.x()).arg(at.y())));
    // White text in it.
    bool white = false;
    // The background here keeps at most 0.216 * 255, about 55, so a grey above 200 can only come
    // from the text. The search stops at the first such pixel.
    for (int x = left; x <= right && !white; ++x)
        white = qGray(shot.pixel(x, middle)) > 200;
    QVERIFY(white);
    // Painting and grabbing must not end the session, and the button is still down.
    QCOMPARE(run.outcome.signals_seen(), 0);
}

QTEST_MAIN(TestSelectionOverlay)
#include "test_selection_overlay.moc"
