// Screen selection on a real X server: this executable runs a selection as a
// child process on a private Xvfb, over windows of known pixels, while the
// test plays the user with xdotool and checks the captured pixels.
#include "end_to_end.h"
#include "fake_screens.h"
#include "selection_overlay/keyboard_focus_p.h"
#include "selection_overlay/overlay.h"
#include "selection_overlay/session.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

using end_to_end::Scene;

namespace {

// Every device pixel names its root-window position, so a crop shows where on
// which monitor it came from and whether it was scaled.
QRgb position_colour(int x, int y) {
    // Red and green hold the low 8 bits of x and y, blue the next 4 bits of each, x in its lower
    // half. Position 1400,200 becomes red 120, green 200, blue 5, as 1400 is 5 * 256 + 120. Twelve
    // bits name positions up to 4095, which covers the widest desk here, 2880 pixels.
    return qRgb(x & 255, y & 255, ((x >> 8) & 15) | (((y >> 8) & 15) << 4));
}

QPoint colour_position(QRgb colour) {
    // Undoes position_colour(): red 120 with 5 in blue's lower half gives 5 * 256 + 120 = 1400.
    // The answer means something only for a pixel that was copied unchanged; a blended or dimmed
    // colour decodes to some unrelated position.
    const int b = qBlue(colour);
    return {qRed(colour) | ((b & 15) << 8), qGreen(colour) | ((b >> 4) << 8)};
}

// launch() passes this as the first argument and main() looks for it there, so the one executable
// serves as both the test and the application under test.
const QLatin1String CHILD_SWITCH("--child");

// ---- the child: an application that runs one selection --------------------

void say(const QString& line) {
    // Stdout is a pipe here and would be buffered in blocks, so each line is flushed. Without that
    // the test would wait for "ready" while the word still sat in the child's buffer.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QImage position_pattern(QSize size, QPoint origin) {
    // Pixel 0,0 of the image stands at `origin` in the root window, so windows on different
    // monitors carry on one common numbering.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, position_colour(origin.x() + x, origin.y() + y));
    return image;
}

QImage text_pattern(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString line =
        QStringLiteral("Every monitor is frozen while the user drags a rectangle over "
                       "the text to read.");
    // The first baseline is at 140 and lines start at x 40, which leaves the top 100 rows and the
    // left margin white. Further baselines fall at 300 and 340, so row 312 lies between two lines.
    // The mid-drag test reads its grey levels at such white spots.
    for (int y = 140; y < size.height() - 20; y += 40)
        painter.drawText(40, y, line);
    return image;
}

// One sentence in root-window pixels, running from the first monitor onto
// the second across their edge at SENTENCE_EDGE, as a window that spans
// both shows it.
constexpr int SENTENCE_EDGE = 1280;
const QString SENTENCE = QStringLiteral("Harbour lanterns glow over seventeen quiet boats");
// Spans x 940 to 1619 and y 280 to 329, with 340 pixels on either side of the edge at 1280, so the
// centred sentence is cut near its middle.
const QRect SENTENCE_AREA(SENTENCE_EDGE - 340, 280, 680, 50);

QImage sentence_pattern(QSize size, QPoint origin) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Each window lays out the whole sentence in the same root-window rectangle and its image
    // clips what lies outside. On the second monitor, with origin 1280,0, the rectangle starts at
    // x -340. The font is sized in pixels, so both halves have the same letter size and meet at
    // the edge.
    painter.drawText(SENTENCE_AREA.translated(-origin), Qt::AlignCenter, SENTENCE);
    return image;
}

enum class Pattern { position, text, sentence };

// Covers one screen with a known picture, drawn 1:1 in device pixels.
class PatternWindow : public QWidget {
public:
    PatternWindow(QScreen* screen, Pattern pattern) {
        setWindowFlags(Qt::FramelessWindowHint);
        setScreen(screen);
        setGeometry(screen->geometry());
        const qreal ratio = screen->devicePixelRatio();
        // The logical size is already rounded, so scaling it back can miss a pixel: 1280x800 at
        // 1.5 is 853x533, which gives 1279.5x799.5. Rounding and the 2 spare pixels make sure the
        // picture reaches the window's far edges; the window clips the rest.
        const QSize device = (QSizeF(screen->geometry().size()) * ratio).toSize() + QSize(2, 2);
        // Qt keeps a screen's top left corner at its native position.
        const QPoint origin = geometry().topLeft();
        switch (pattern) {
        case Pattern::position:
            picture = position_pattern(device, origin);
            break;
        case Pattern::text:
            picture = text_pattern(device);
            break;
        case Pattern::sentence:
            picture = sentence_pattern(device, origin);
            break;
        }
        // Set only once the pattern is finished: the painters above work in plain image pixels,
        // and a ratio set earlier would scale their coordinates. From here on drawImage() maps one
        // image pixel to one device pixel.
        picture.setDevicePixelRatio(ratio);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), picture);
    }

private:
    QImage picture;
};

qsizetype visible_overlays() {
    return fake_screens::visible_overlays().size();
}

bool overlays_ready() {
    // With no focus in this application focusWidget() is null and the cast yields null too, so
    // this also covers the time before the keyboard has arrived. A focused overlay also proves
    // that at least one exists, without which the loop below would pass with nothing to check.
    if (!qobject_cast<ScreenOverlay*>(QApplication::focusWidget()))
        return false;
    // One overlay has the focus, but all of them must be on the screen before the user starts, as
    // a drag may run onto another monitor.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<ScreenOverlay*>(widget) && !widget->windowHandle()->isExposed())
            return false;
    return true;
}

// argv: --child <png to write> <position|text|sentence> [screen scale factors]
int run_child(int argc, char** argv) {
    // The factors are the fifth entry, after the program, the switch, the PNG and the pattern. Qt
    // reads this variable while the application object is set up, so it has to be in the
    // environment before the next line.
    if (argc > 4)
        qputenv("QT_SCREEN_SCALE_FACTORS", argv[4]);
    QApplication app(argc, argv);
    // value() gives an empty string for an argument that is not there, and a pattern name that
    // matches neither of the two below falls back to position.
    const QStringList args = QApplication::arguments();
    const QString out = args.value(2);
    const Pattern pattern = args.value(3) == QLatin1String("text")       ? Pattern::text
                            : args.value(3) == QLatin1String("sentence") ? Pattern::sentence
                                                                         : Pattern::position;

    // Tells the test how Qt sees the monitors. A ratio of 1.0 prints as "1" and 1.5 as "1.5", so
    // the expected lines read like "screen M2 1280,0 853x533 1.5".
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        say(QStringLiteral("screen %1 %2,%3 %4x%5 %6")
                .arg(screen->name())
                .arg(g.x())
                .arg(g.y())
                .arg(g.width())
                .arg(g.height())
                .arg(screen->devicePixelRatio()));
    }
    // Owns the windows until exec() returns, since their pictures must stay up while the overlays
    // freeze them. Declared after the application object, they are destroyed before it.
    std::vector<std::unique_ptr<PatternWindow>> windows;
    for (QScreen* screen : QGuiApplication::screens()) {
        windows.push_back(std::make_unique<PatternWindow>(screen, pattern));
        windows.back()->show();
    }
    // The exit codes tell the steps apart: 4 when a pattern window never got exposed, 5 when the
    // overlays never got ready, 3 when the user's input brought no result in time.
    for (const auto& window : windows)
        if (!QTest::qWaitForWindowExposed(window.get()))
            return 4;
    QTest::qWait(300); // the server has the pictures before they are frozen

    SelectionSession session;
    // The lambda holds `out` by reference, which is sound because exec() returns before this
    // function's locals go. The count of visible overlays is printed first and at the moment of
    // the signal: the tests look for "overlays-visible 0" directly followed by this line.
    QObject::connect(&session, &SelectionSession::captured, &app, [&](const QImage& image) {
        say(QStringLiteral("overlays-visible %1").arg(visible_overlays()));
        say(QStringLiteral("captured %1x%2").arg(image.width()).arg(image.height()));
        // PNG loses nothing, so the position colours survive the trip. The file is written before
        // exit() is called, hence complete once the test has seen the child end.
        if (!image.save(out, "PNG"))
            say(QStringLiteral("save failed"));
        QCoreApplication::exit(0);
    });
    QObject::connect(&session, &SelectionSession::cancelled, &app, [] {
        say(QStringLiteral("overlays-visible %1").arg(visible_overlays()));
        say(QStringLiteral("cancelled"));
        QCoreApplication::exit(0);
    });
    session.start();
    if (!QTest::qWaitFor(overlays_ready, 10000))
        return 5;
    QTest::qWait(200);
    // Names the monitor whose overlay holds the keyboard, so that the tests can compare it with
    // the one the pointer was put on.
    say(QStringLiteral("focus %1").arg(QApplication::focusWidget()->screen()->name()));
    // The test may act as soon as it reads this. No events are processed between here and exec(),
    // so even a very quick key or button is handled inside the running loop, where exit() takes
    // effect.
    say(QStringLiteral("ready"));
    // A child whose selection neither captures nor cancels ends by itself after 30 seconds, and
    // the word in its output tells the test why.
    QTimer::singleShot(30000, &app, [] {
        say(QStringLiteral("timeout"));
        QCoreApplication::exit(3);
    });
    return QApplication::exec();
}

const QLatin1String REFOCUS_SWITCH("--refocus-child");

// A window manager that takes a window in late, as mutter under XWayland
// may: a connection of its own that watches the window's focus only now.
class LateWindowManager {
public:
    // Null for the display name means the one in DISPLAY, the same server Qt uses, but over a
    // separate connection. The server keeps one event mask per client, so this client's choice
    // leaves Qt's own on the window alone.
    explicit LateWindowManager(xcb_window_t window)
        : connection(xcb_connect(nullptr, nullptr))
        , window(window) {
        const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
        // The server has handled the mask once this returns. Focus changes from before it are not
        // reported afterwards, so whatever saw_focus_in() finds happened later than the
        // constructor.
        round_trip();
    }
    ~LateWindowManager() { xcb_disconnect(connection); }
    // The destructor closes the connection, so a copy would close it a second time.
    LateWindowManager(const LateWindowManager&) = delete;
    LateWindowManager& operator=(const LateWindowManager&) = delete;

    // xcb_connect() hands back an object even when it fails, and the failure shows only in this
    // error state; testing the pointer for null would not find it.
    bool works() const { return xcb_connection_has_error(connection) == 0; }

    // What an EWMH window manager sets on a window it has taken in.
    void mark() {
        const char* const name = "_NET_WM_ALLOWED_ACTIONS";
        // The 0 asks the server to create the atom if nobody has used the name yet. The reply is
        // allocated with malloc, hence std::free as its deleter.
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(
                connection,
                xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
                nullptr),
            &std::free);
        if (!atom)
            return;
        // The list of actions is empty, with 0 elements of 32 bits. The server still creates the
        // property and announces the change to those who watch the window's properties.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_ATOM,
                            32, 0, nullptr);
        // The change has no reply to wait for and would otherwise stay in xcb's output buffer.
        xcb_flush(connection);
    }

    // Whether a focus change onto the window has come that it would follow
    // (a grab's own are not such).
    bool saw_focus_in() {
        // Events the server sent before its reply are in the queue once the round trip is over.
        // The loop can therefore drain them without blocking and still miss none that came
        // earlier.
        round_trip();
        while (xcb_generic_event_t* const event = xcb_poll_for_event(connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event,
                                                                                   &std::free);
            // The top bit of the type marks events that another client sent, so it is masked off
            // before the comparison. The event is freed on this path too, through `owned`.
            if ((event->response_type & 0x7f) != XCB_FOCUS_IN)
                continue;
            const auto* in = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (in->event == window && in->mode != XCB_NOTIFY_MODE_GRAB &&
                in->mode != XCB_NOTIFY_MODE_UNGRAB)
                seen = true;
        }
        // `seen` is never reset, so one focus change counts for later calls as well. The answer
        // after the mark therefore has meaning only if the one before it was false.
        return seen;
    }

private:
    void round_trip() {
        // Asking for the focus changes nothing and needs a reply, which the server sends after it
        // has handled all earlier requests of this connection. The reply's content is not used,
        // and free() accepts the null of a failed connection.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    xcb_connection_t* const connection;
    const xcb_window_t window;
    bool seen = false;
};

// argv: --refocus-child: an override-redirect window with the keyboard, then
// a window manager that watches it only afterwards and marks it taken in;
// prints whether that window manager saw the focus come to it, before the
// mark and after.
int run_refocus_child(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    // The bypass hint makes the window override-redirect, the kind that a window manager does not
    // manage or give the focus to by itself.
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(100, 100, 300, 200);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 4;
    window.activateWindow();
    // The first focus change has to be over before the late window manager starts to watch;
    // otherwise it would see that one and the check before the mark would fail.
    if (!QTest::qWaitForWindowActive(&window))
        return 5;
    LateWindowManager manager(xcb_window_t(window.winId()));
    if (!manager.works())
        return 6;
    // The control: with nothing done since the manager began to watch, this has to print "unseen".
    // Otherwise the second answer could not be put down to the mark.
    say(manager.saw_focus_in() ? QStringLiteral("before the mark: seen")
                               : QStringLiteral("before the mark: unseen"));
    // Called before mark(), so that the property changes while this call is already in force.
    selection_overlay::refocus_when_managed(window);
    manager.mark();
    // qWaitFor() runs Qt's events between its polls, which lets the Qt side of this same process
    // react to the mark. The exit code is 0 whichever line is printed; the test decides by the
    // text.
    say(QTest::qWaitFor([&manager] { return manager.saw_focus_in(); }, 10000)
            ? QStringLiteral("after the mark: seen")
            : QStringLiteral("after the mark: unseen"));
    return 0;
}

// ---- the test side -----------------------------------------------------------

// The child on its own server: starts it and waits until its overlays have
// the keyboard focus. Empty on success.
QString launch(Scene& scene, const QString& png, const QString& scale, const QString& pattern,
               const QString& screen_factors = {}) {
    QStringList args{CHILD_SWITCH, png, pattern};
    // Left out when empty, because the child takes a fifth argument, if there is one, as factors
    // to set.
    if (!screen_factors.isEmpty())
        args << screen_factors;
    scene.start_helper(args, scale);
    // This waits longer than the 10 seconds the child allows its overlays, so a child that gives
    // up does so within the limit, and its output goes into the message.
    if (!scene.wait_for_helper_output("ready\n", 30000))
        return QStringLiteral("child not ready: ") + QString::fromLocal8Bit(scene.helper_output());
    return {};
}

// Waits for the child to end; its whole output.
QByteArray outcome(Scene& scene) {
    // The exit code is not looked at here; the callers judge by the printed lines, which also show
    // a timeout or a failed save.
    scene.wait_for_helper_exit(30000);
    return scene.helper_output();
}

QStringList drag_args(QPoint from, QPoint to) {
    // The pointer stops halfway, so the overlay gets more than one move while the button is down.
    // From 1000,300 to 1580,700 the stop is at 1290,500, already on the second monitor.
    const QPoint middle = (from + to) / 2;
    const auto at = [](QPoint p) {
        return QStringList{QString::number(p.x()), QString::number(p.y())};
    };
    // The press comes without a move before it, so the pointer must already stand at `from`. The
    // button stays down at the end: callers add the release, or first take a screenshot or press
    // Escape.
    return QStringList{QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                       QStringLiteral("0.2"), QStringLiteral("mousemove")}
           << at(middle) << QStringLiteral("sleep") << QStringLiteral("0.2")
           << QStringLiteral("mousemove") << at(to) << QStringLiteral("sleep")
           << QStringLiteral("0.2");
}

QStringList point_args(const QString& command, QPoint p) {
    return {command, QString::number(p.x()), QString::number(p.y())};
}

// Two monitors of 1280x800 side by side on one 2560x800 screen.
QList<QRect> two_monitors() {
    return {QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)};
}

// 1280x800 and, to its right, 1600x1000 on one 2880x1000 screen; below the
// first lies no monitor.
const QString UNEVEN_SCREEN = QStringLiteral("2880x1000x24");
QList<QRect> uneven_monitors() {
    return {QRect(0, 0, 1280, 800), QRect(1280, 0, 1600, 1000)};
}

// An X screen split into monitors, with the scale factors Qt is given.
struct Desk {
    // The last number is the colour depth, as in 2880x1000x24. An empty list of monitors leaves
    // the screen in one piece.
    QString screen;
    QList<QRect> monitors;
    QString scale;   // QT_SCALE_FACTOR
    QString factors; // QT_SCREEN_SCALE_FACTORS
};

// 1280x800 and, to its right, 1600x1000 at scale 2.
Desk uneven_desk(const QString& factors = QStringLiteral("M1=1;M2=2")) {
    // The factors go by monitor name. At factor 2 Qt sees the second monitor as 800x500, while its
    // origin stays at the native 1280,0.
    return {UNEVEN_SCREEN, uneven_monitors(), {}, factors};
}

// A scene with openbox managing the windows, as on a desktop; empty when it is up.
QString with_window_manager(Scene& scene) {
    // The window manager needs the server, so an error from setting up the scene is reported
    // before anything is started on it.
    if (!scene.error().isEmpty())
        return scene.error();
    return scene.start_window_manager();
}

// The child over `pattern` with the pointer at `pointer`, so that monitor's
// overlay gets the focus. Empty once the overlays are ready.
QString launch_at(Scene& scene, const Desk& desk, QPoint pointer, const QString& png,
                  const QString& pattern) {
    // Moved before the child starts, because the focus goes by where the pointer is when the
    // overlays come up. The same spot then serves as the start of the drag.
    if (QString moved = scene.user(point_args(QStringLiteral("mousemove"), pointer));
        !moved.isEmpty())
        return moved;
    return launch(scene, png, desk.scale, pattern, desk.factors);
}

// Every pixel of the area in `image` (from root position `origin` on) names
// its root position, or is black inside `black`. Empty when so, else the
// first that does not.
QString names_its_position(const QImage& image, QPoint origin, const QRect& black = {}) {
    // Compares without tolerance, so a shift by one pixel or any scaling is found. An image
    // without pixels would pass, which is why the crop's size is checked separately. The default
    // `black` is a null rectangle that contains no point.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QPoint root = origin + QPoint(x, y);
            const QRgb expected =
                black.contains(root) ? qRgb(0, 0, 0) : position_colour(root.x(), root.y());
            if (image.pixel(x, y) != expected) {
                const QPoint shown = colour_position(image.pixel(x, y));
                return QStringLiteral("pixel at %1,%2 shows %3,%4")
                    .arg(root.x())
                    .arg(root.y())
                    .arg(shown.x())
                    .arg(shown.y());
            }
        }
    return {};
}

} // namespace

// Lets addColumn<Desk>() and QFETCH carry a Desk through QMetaType. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace that holds the type.
Q_DECLARE_METATYPE(Desk)

class TestSelectionOverlayX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the slots by name: the one ending in _data fills the table, and the other runs
    // once for each row.
    void drag_captures_frozen_device_pixels_data();
    void drag_captures_frozen_device_pixels();
    void escape_cancels_data();
    void escape_cancels();
    void overlay_mid_drag_shows_dim_selection_outline_and_banners();
    void drag_across_monitors_cuts_their_pixels_data();
    void drag_across_monitors_cuts_their_pixels();
    void overlays_show_the_frozen_pixels_inside_the_selection_data();
    void overlays_show_the_frozen_pixels_inside_the_selection();
    void text_across_the_edge_is_read_whole();
    void override_redirect_focus_is_set_again_once_managed();
};

void TestSelectionOverlayX11::drag_captures_frozen_device_pixels_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QByteArray>("screens");
    QTest::addColumn<QByteArray>("focus");
    QTest::addColumn<int>("tolerance");
    const QString single = QStringLiteral("1280x800x24");
    const QString wide = QStringLiteral("2560x800x24");
    // Both corners belong to the selection, so 100,120 to 299,219 makes a crop of 200x100.
    QTest::addRow("one screen at scale 1")
        << single << QList<QRect>{} << QString() << QPoint(100, 120) << QPoint(299, 219)
        << QByteArray("0,0 1280x800 1\n") << QByteArray("focus ") << 0;
    QTest::addRow("second of two monitors")
        << wide << two_monitors() << QString() << QPoint(1400, 200) << QPoint(1599, 349)
        << QByteArray("screen M2 1280,0 1280x800 1\n") << QByteArray("focus M2\n") << 0;
    // Positions are device pixels of the root window, while Qt sees 1280x800 as 853x533. The
    // tolerance of 3 device pixels is two logical pixels at this scale; it applies to the crop's
    // place and size, not to its content.
    QTest::addRow("scale 1.5 crops in device pixels")
        << single << QList<QRect>{} << QStringLiteral("1.5") << QPoint(300, 150) << QPoint(600, 450)
        << QByteArray("0,0 853x533 1.5\n") << QByteArray("focus ") << 3;
    QTest::addRow("second monitor at scale 1.5")
        << wide << two_monitors() << QStringLiteral("1.5") << QPoint(1400, 200) << QPoint(1700, 500)
        << QByteArray("screen M2 1280,0 853x533 1.5\n") << QByteArray("focus M2\n") << 3;
}

void TestSelectionOverlayX11::drag_captures_frozen_device_pixels() {
    QFETCH(QString, screen);
    QFETCH(QList<QRect>, monitors);
    QFETCH(QString, scale);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QByteArray, screens);
    QFETCH(QByteArray, focus);
    QFETCH(int, tolerance);
    Scene scene(screen, monitors, Scene::Needs::server);
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    const QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("captured.png"));
    // The pointer starts where the drag will, so that screen's overlay gets the focus.
    const QString moved = scene.user(point_args(QStringLiteral("mousemove"), from));
    TARNBECK_REQUIRE(moved.isEmpty(), moved);
    const QString launched = launch(scene, png, scale, QStringLiteral("position"));
    QVERIFY2(launched.isEmpty(), qPrintable(launched));

    // The pointer has stood at `from` since before the launch, so the press lands there.
    const QString dragged =
        scene.user(drag_args(from, to) << QStringLiteral("mouseup") << QStringLiteral("1"));
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    const QByteArray out = outcome(scene);

    QVERIFY2(out.contains(screens), out.constData());
    QVERIFY2(out.contains(focus), out.constData());
    // Both lines in one string: no overlay may be visible any more at the moment the image is
    // handed over.
    QVERIFY2(out.contains("overlays-visible 0\ncaptured "), out.constData());
    const QImage image(png);
    QVERIFY(!image.isNull());

    // Device pixels of the root window between both corners, from the right monitor.
    const QRect expected(from, to);
    // The first pixel tells where the crop really starts, and the loop below counts from there. A
    // start that is off within the tolerance is accepted, while a scaled or patched crop still
    // fails. At 1400,200 the colour is red 120, green 200, blue 5.
    const QPoint origin = colour_position(image.pixel(0, 0));
    QVERIFY2((origin - expected.topLeft()).manhattanLength() <= tolerance,
             qPrintable(QStringLiteral("crop starts at %1,%2").arg(origin.x()).arg(origin.y())));
    QVERIFY2(std::abs(image.width() - expected.width()) <= tolerance &&
                 std::abs(image.height() - expected.height()) <= tolerance,
             qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
    // Unscaled: neighbouring pixels of the crop are neighbours on the screen.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (colour_position(image.pixel(x, y)) != origin + QPoint(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not from %3,%4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(origin.x() + x)
                                     .arg(origin.y() + y)));
}

void TestSelectionOverlayX11::escape_cancels_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("mid_drag");
    QTest::addColumn<QByteArray>("focus");
    QTest::addRow("one screen") << QStringLiteral("1280x800x24") << QList<QRect>{}
                                << QPoint(600, 400) << false << QByteArray();
    QTest::addRow("the overlay under the pointer has the focus")
        << QStringLiteral("2560x800x24") << two_monitors() << QPoint(1900, 400) << false
        << QByteArray("focus M2\n");
    // 1279,799 is the last pixel of the first monitor, next to the second one's first column at
    // 1280. It catches a mistake by one at the edge.
    QTest::addRow("the overlay on the pointer's first monitor has the focus")
        << QStringLiteral("2560x800x24") << two_monitors() << QPoint(1279, 799) << false
        << QByteArray("focus M1\n");
    QTest::addRow("in the middle of a drag")
        << QStringLiteral("2560x800x24") << two_monitors() << QPoint(1500, 300) << true
        << QByteArray("focus M2\n");
}

void TestSelectionOverlayX11::escape_cancels() {
    QFETCH(QString, screen);
    QFETCH(QList<QRect>, monitors);
    QFETCH(QPoint, pointer);
    QFETCH(bool, mid_drag);
    QFETCH(QByteArray, focus);
    Scene scene(screen, monitors, Scene::Needs::server);
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    const QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("captured.png"));
    const QString moved = scene.user(point_args(QStringLiteral("mousemove"), pointer));
    TARNBECK_REQUIRE(moved.isEmpty(), moved);
    const QString launched = launch(scene, png, {}, QStringLiteral("position"));
    QVERIFY2(launched.isEmpty(), qPrintable(launched));

    // Escape comes while the button is still down, and the release follows it. The check below
    // that nothing was captured thus also covers a release after the cancel.
    QStringList keys;
    if (mid_drag)
        keys = drag_args(pointer, pointer + QPoint(200, 200));
    keys << QStringLiteral("key") << QStringLiteral("Escape");
    if (mid_drag)
        keys << QStringLiteral("mouseup") << QStringLiteral("1");
    const QString typed = scene.user(keys);
    QVERIFY2(typed.isEmpty(), qPrintable(typed));
    const QByteArray out = outcome(scene);

    QVERIFY2(out.contains("overlays-visible 0\ncancelled\n"), out.constData());
    QVERIFY2(!out.contains("captured"), out.constData());
    QVERIFY2(out.contains(focus), out.constData());
}

void TestSelectionOverlayX11::overlay_mid_drag_shows_dim_selection_outline_and_banners() {
    Scene scene(QStringLiteral("2560x800x24"), two_monitors(), Scene::Needs::server);
    TARNBECK_REQUIRE(scene.error().isEmpty(), scene.error());
    const QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("captured.png"));
    const QPoint from(300, 300);
    const QPoint to(700, 500);
    const QString moved = scene.user(point_args(QStringLiteral("mousemove"), from));
    TARNBECK_REQUIRE(moved.isEmpty(), moved);
    const QString launched = launch(scene, png, {}, QStringLiteral("text"));
    QVERIFY2(launched.isEmpty(), qPrintable(launched));

    // No release yet: the screenshot has to show the selection while it is being drawn, and the
    // half second gives the overlays time to repaint.
    const QString dragged =
        scene.user(drag_args(from, to) << QStringLiteral("sleep") << QStringLiteral("0.5"));
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    const QImage shot = scene.screenshot();
    shot.save(QDir::current().filePath(QStringLiteral("overlay-drag.png")));
    // Released before any check on the picture, so the child can finish its selection and end. Its
    // crop is 401x201, since both corners from 300,300 to 700,500 count.
    const QString released = scene.user({QStringLiteral("mouseup"), QStringLiteral("1")});
    const QByteArray out = outcome(scene);
    QVERIFY2(released.isEmpty(), qPrintable(released));
    QVERIFY2(out.contains("captured 401x201"), out.constData());

    QCOMPARE(shot.size(), QSize(2560, 800));
    // White under black of alpha 90 leaves 255 * 165 / 255 = 165. The banner lies on the dimmed
    // picture with alpha 170, which leaves a third of that, 55.
    const int dim = qRound(255 * (1.0 - 90.0 / 255.0));
    const int banner = qRound(dim * (1.0 - 170.0 / 255.0));
    // Two levels of slack for each channel allow for rounding in the blending. All three are
    // compared, so a tint fails as well.
    const auto grey_near = [&](QPoint at, int expected) {
        const QRgb pixel = shot.pixel(at);
        return std::abs(qRed(pixel) - expected) <= 2 && std::abs(qGreen(pixel) - expected) <= 2 &&
               std::abs(qBlue(pixel) - expected) <= 2;
    };
    // White paper (no text in the top 100 rows nor left of 40): dimmed around
    // the selection, white inside it, on the drag's monitor only.
    QVERIFY(grey_near({20, 300}, dim));
    QVERIFY(grey_near({800, 90}, dim));
    QVERIFY(grey_near({310, 312}, 255));
    QVERIFY(grey_near({1280 + 310, 312}, dim));
    const QRgb blue = qRgb(0, 153, 255);
    QCOMPARE(shot.pixel(from.x(), 400), blue);
    QCOMPARE(shot.pixel(to.x(), 400), blue);
    QCOMPARE(shot.pixel(500, from.y()), blue);
    QCOMPARE(shot.pixel(500, to.y()), blue);
    // The same place on the other monitor, 1580,400: the outline belongs to the desktop position
    // of the selection and must not be repeated on each overlay.
    QVERIFY(shot.pixel(1280 + from.x(), 400) != blue);
    // A banner centred at the top of both monitors: dark 18 rows down, dim above.
    for (const int centre : {640, 1280 + 640}) {
        // Row 20 is just inside the banner's upper edge, above its letters, so the plain
        // background is measured. Rows 15 and 53 lie just outside it, above and below.
        QVERIFY(grey_near({centre, 20}, banner));
        QVERIFY(grey_near({centre, 15}, dim));
        QVERIFY(grey_near({centre, 53}, dim));
    }
}

void TestSelectionOverlayX11::drag_across_monitors_cuts_their_pixels_data() {
    QTest::addColumn<Desk>("desk");
    QTest::addColumn<QPoint>("from"); // root-window pixels
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("black");        // where no monitor is
    QTest::addColumn<QByteArray>("screens"); // as Qt sees one of them
    const QByteArray m2_at_2("screen M2 1280,0 800x500 2\n");
    QTest::addRow("scale 1 onto scale 2, monitors of different sizes")
        << uneven_desk() << QPoint(1000, 300) << QPoint(1580, 700) << QRect() << m2_at_2;
    // Dragged up and leftwards, so the corners arrive in reverse order and the area is 900,250 to
    // 1700,650, or 801x401 pixels.
    QTest::addRow("scale 2 back onto scale 1")
        << uneven_desk() << QPoint(1700, 650) << QPoint(900, 250) << QRect() << m2_at_2;
    // Qt's own geometries leave a gap of 427 between these two.
    QTest::addRow("both at scale 1.5")
        << Desk{QStringLiteral("2560x800x24"), two_monitors(), QStringLiteral("1.5"), {}}
        << QPoint(1100, 300) << QPoint(1500, 450) << QRect()
        << QByteArray("screen M1 0,0 853x533 1.5\nscreen M2 1280,0 853x533 1.5\n");
    // The drag covers 1100,700 to 1500,900. Its lower left part, x 1100 to 1279 and y 800 to 900,
    // lies below the first monitor and must come out black, 180 by 101 pixels.
    QTest::addRow("below the smaller monitor lies nothing: black")
        << uneven_desk(QStringLiteral("M1=2;M2=1")) << QPoint(1500, 900) << QPoint(1100, 700)
        << QRect(QPoint(0, 800), QPoint(1279, 999)) << QByteArray("screen M1 0,0 640x400 2\n");
}

void TestSelectionOverlayX11::drag_across_monitors_cuts_their_pixels() {
    QFETCH(Desk, desk);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, black);
    QFETCH(QByteArray, screens);
    Scene scene(desk.screen, desk.monitors, Scene::Needs::server);
    const QString managed = with_window_manager(scene);
    TARNBECK_REQUIRE(managed.isEmpty(), managed);
    const QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("captured.png"));
    const QString launched = launch_at(scene, desk, from, png, QStringLiteral("position"));
    QVERIFY2(launched.isEmpty(), qPrintable(launched));

    const QString dragged =
        scene.user(drag_args(from, to) << QStringLiteral("mouseup") << QStringLiteral("1"));
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    const QByteArray out = outcome(scene);
    QVERIFY2(out.contains("overlays-visible 0\ncaptured "), out.constData());
    QVERIFY2(out.contains(screens), out.constData());

    // The root window's own pixels from corner to corner, over both monitors.
    const QRect expected = QRect::span(from, to);
    const QImage image = QImage(png).convertToFormat(QImage::Format_RGB32);
    // Exact, whatever the scales: 1000,300 to 1580,700 has to give 581x401 root-window pixels.
    // This also rules out an image that failed to load, which has no size.
    QCOMPARE(image.size(), expected.size());
    const QString wrong = names_its_position(image, expected.topLeft(), black);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestSelectionOverlayX11::overlays_show_the_frozen_pixels_inside_the_selection_data() {
    QTest::addColumn<Desk>("desk");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    // 301 and 201 are not multiples of 1.5, and neither is 700: most of the selection's edges fall
    // inside a logical pixel, where rounding could shift the picture.
    QTest::addRow("one monitor at scale 1.5")
        << Desk{QStringLiteral("1280x800x24"), {}, QStringLiteral("1.5"), {}} << QPoint(301, 201)
        << QPoint(700, 450);
    QTest::addRow("across monitors at scales 1 and 2")
        << uneven_desk() << QPoint(1000, 300) << QPoint(1580, 700);
}

void TestSelectionOverlayX11::overlays_show_the_frozen_pixels_inside_the_selection() {
    QFETCH(Desk, desk);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    Scene scene(desk.screen, desk.monitors, Scene::Needs::server);
    const QString managed = with_window_manager(scene);
    TARNBECK_REQUIRE(managed.isEmpty(), managed);
    const QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("captured.png"));
    const QString launched = launch_at(scene, desk, from, png, QStringLiteral("position"));
    QVERIFY2(launched.isEmpty(), qPrintable(launched));

    const QString dragged =
        scene.user(drag_args(from, to) << QStringLiteral("sleep") << QStringLiteral("0.5"));
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    const QImage shot = scene.screenshot();
    const QString released = scene.user({QStringLiteral("mouseup"), QStringLiteral("1")});
    const QByteArray out = outcome(scene);
    QVERIFY2(released.isEmpty(), qPrintable(released));
    QVERIFY2(out.contains("captured"), out.constData());

    const QRect selected = QRect::span(from, to);
    // Without a list of monitors the whole screenshot counts as one, so the loop still runs once.
    const QList<QRect> areas = desk.monitors.isEmpty() ? QList<QRect>{shot.rect()} : desk.monitors;
    for (const QRect& monitor : areas) {
        // Inside, clear of the outline (2 logical pixels, up to 4 here): the
        // frozen pixels exactly where they lie.
        const QRect inside = selected.intersected(monitor).adjusted(5, 5, -5, -5);
        // The screenshot starts at root position 0,0, so the cut area's corner is also its root
        // position. Pixels that are dimmed, shifted or scaled again by the overlay would name
        // another place.
        const QString wrong = names_its_position(shot.copy(inside), inside.topLeft());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Above it, dimmed.
        const QPoint above(inside.center().x(), selected.top() - 30);
        // The sample is 30 rows above the selection, clear of the outline. For the first monitor
        // of the mixed desk it is 1139,270, whose colour is red 115, green 14, blue 20.
        const QRgb under = position_colour(above.x(), above.y());
        const QRgb shown = shot.pixel(above);
        // Black of alpha 90 leaves 165 / 255 of each channel, so red 115 should be seen as 74,
        // with two levels allowed for rounding.
        const auto dimmed = [](int frozen, int seen) {
            return std::abs(seen - qRound(frozen * (1.0 - 90.0 / 255.0))) <= 2;
        };
        QVERIFY2(dimmed(qRed(under), qRed(shown)) && dimmed(qGreen(under), qGreen(shown)) &&
                     dimmed(qBlue(under), qBlue(shown)),
                 qPrintable(QStringLiteral("not dimmed at %1,%2").arg(above.x()).arg(above.y())));
        // The outline along the top, on this monitor too.
        bool outlined = false;
        // The line's thickness and exact rows depend on the monitor's scale, so one blue pixel
        // within 4 rows of the selection's top edge is enough.
        for (int y = selected.top() - 4; y <= selected.top() + 4; ++y)
            outlined = outlined || shot.pixel(inside.center().x(), y) == qRgb(0, 153, 255);
        QVERIFY2(outlined,
                 qPrintable(QStringLiteral("no outline at x %1").arg(inside.center().x())));
    }
}

void TestSelectionOverlayX11::text_across_the_edge_is_read_whole() {
    const QString tesseract = test_support::find_program(QStringLiteral("tesseract"));
    TARNBECK_REQUIRE(!tesseract.isEmpty(), QStringLiteral("tesseract"));
    const Desk desk = uneven_desk();
    Scene scene(desk.screen, desk.monitors, Scene::Needs::server);
    const QString managed = with_window_manager(scene);
    TARNBECK_REQUIRE(managed.isEmpty(), managed);
    const QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("captured.png"));
    // Ten pixels more at the sides and five above and below, so the outermost letters are not cut:
    // the drag runs from 930,275 to 1629,334.
    const QPoint from = SENTENCE_AREA.topLeft() + QPoint(-10, -5);
    const QPoint to = SENTENCE_AREA.bottomRight() + QPoint(10, 5);
    const QString launched = launch_at(scene, desk, from, png, QStringLiteral("sentence"));
    QVERIFY2(launched.isEmpty(), qPrintable(launched));

    const QString dragged =
        scene.user(drag_args(from, to) << QStringLiteral("mouseup") << QStringLiteral("1"));
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    const QByteArray out = outcome(scene);
    QVERIFY2(out.contains("captured"), out.constData());

    // Given "stdout" as its output name, tesseract prints the text instead of writing a file. A
    // gap, a shift or a change of size where the two monitors meet would spoil the word that lies
    // there.
    const auto read = test_support::run(tesseract, {png, QStringLiteral("stdout")});
    QVERIFY2(read.finished && read.exit_code == 0, read.err.constData());
    const QString text = QString::fromUtf8(read.out);
    QVERIFY2(end_to_end::has_words(text, SENTENCE), qPrintable(text));
}

// Under XWayland, mutter hands the keyboard to an override-redirect overlay
// only on a focus change it sees; the one made at the map can come before it
// watches the window.
void TestSelectionOverlayX11::override_redirect_focus_is_set_again_once_managed() {
    Scene scene(QStringLiteral("1280x800x24"), {}, Scene::Needs::server);
    QVERIFY2(scene.error().isEmpty(), qPrintable(scene.error()));
    scene.start_helper({REFOCUS_SWITCH});
    // The child returns 4, 5 or 6 when it could not set up its window, the focus or the second
    // connection. With 0 both answers were printed and can be judged.
    QCOMPARE(scene.wait_for_helper_exit(30000), std::optional<int>(0));
    const QByteArray out = scene.helper_output();
    QVERIFY2(out.contains("before the mark: unseen\n"), out.constData());
    QVERIFY2(out.contains("after the mark: seen\n"), out.constData());
}

int main(int argc, char** argv) {
    // Both switches are handled before the application object below is made: a process can have
    // one such object, and the children need a QApplication of their own.
    if (argc > 1 && QLatin1String(argv[1]) == CHILD_SWITCH)
        return run_child(argc, argv);
    if (argc > 1 && QLatin1String(argv[1]) == REFOCUS_SWITCH)
        return run_refocus_child(argc, argv);
    // The test side shows no window, so a core application is enough and no display is needed; the
    // windows are opened by the children on the scene's server.
    QCoreApplication app(argc, argv);
    TestSelectionOverlayX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_selection_overlay_x11.moc"
