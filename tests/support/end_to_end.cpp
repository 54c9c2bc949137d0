/*
 * Drives the application in end-to-end tests on a separate X server, acting as the user through
 * xdotool and judging the outcome from screenshots, window properties and the clipboard. A Scene
 * owns the processes and an X connection for what xdotool lacks, which stays null if set-up stops
 * before it. Text to recognise is shown by this same executable, started again as a helper that
 * reports over standard output. The usual order is window manager, text, application, layout, then
 * clicks at the places find_layout worked out from pixels. Methods that return an error message
 * give an empty string on success.
 */
#include "end_to_end.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace end_to_end {

namespace {

const QLatin1String TEXT_WINDOW_SWITCH("--text-window");

// The parent reads these lines through a pipe while this process keeps running. Output to a pipe
// is block buffered, so without the flush a line would stay here and show_text would time out.
void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Black text on white, drawn 1:1 in device pixels; reports the keys it gets,
// so a test sees whether a combination reached the focused window.
class TextWindow : public QWidget {
public:
    TextWindow(const QString& text, int pixel_size)
        : text(text) {
        // With no frame added, the geometry from the command line is exactly the area the text is
        // drawn in.
        setWindowFlags(Qt::FramelessWindowHint);
        setWindowTitle(QStringLiteral("End-to-end text"));
        font = QFont(QStringLiteral("DejaVu Sans"));
        // Pixels rather than points, so the screen's DPI does not change the size of the letters.
        font.setPixelSize(pixel_size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // No wrap flag is given, so a line too long for the window is cut off instead of folded.
        painter.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Ctrl+Shift+S comes out as "key Ctrl+Shift+S", a line that wait_for_helper_output can
        // wait for.
        say(QStringLiteral("key ") + QKeySequence(event->keyCombination()).toString());
    }

private:
    QString text;
    QFont font;
};

} // namespace

bool is_text_window_child(int argc, char** argv) {
    // The switch has to be the first argument, which is where show_text puts it. argc is tested
    // first because argv[1] is null when there are no arguments.
    return argc > 1 && QLatin1String(argv[1]) == TEXT_WINDOW_SWITCH;
}

// argv: --text-window x y w h pixel-size text
int run_text_window(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // Program, switch, four geometry numbers, pixel size and text make 8. The status 2 here, like
    // the 3 below, reaches the test in show_text's error message.
    if (args.size() < 8)
        return 2;
    TextWindow window(args[7], args[6].toInt());
    window.setGeometry(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
    // A map request that reaches a window manager still starting up can be
    // lost, leaving the window unmapped for good: ask again a few times.
    bool exposed = false;
    for (int attempt = 0; attempt < 6 && !exposed; ++attempt) {
        // show() does nothing for a widget that is already shown, so the hide() after a failed
        // round is what makes the next round send a new map request.
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window, 5000);
        if (!exposed)
            window.hide();
    }
    if (!exposed)
        return 3;
    QTest::qWait(300); // the server has the pixels before anybody grabs them
    // show_text parses this line and keeps the number as the text window's id, so the wording must
    // stay the same on both sides.
    say(QStringLiteral("shown %1").arg(window.winId()));
    return QApplication::exec();
}

// ---- the picture -------------------------------------------------------------

namespace {

// Each channel needs 240 or more, which lets slightly shaded whites through: (245, 242, 240)
// passes, (255, 255, 239) does not.
bool near_white(QRgb pixel) {
    return qRed(pixel) >= 0xF0 && qGreen(pixel) >= 0xF0 && qBlue(pixel) >= 0xF0;
}

// pixels counts the white pixels themselves, not the area of box: dark lettering inside a button
// lowers it but leaves box as it is.
struct Region {
    QRect box;
    int pixels = 0;
};

// The 4-connected near-white region from start, marked in seen.
Region flood(const QImage& image, std::vector<char>& seen, QPoint start) {
    const int w = image.width();
    const int h = image.height();
    Region region;
    int left = start.x(), right = start.x(), top = start.y(), bottom = start.y();
    std::vector<QPoint> stack{start};
    // A pixel is marked when it is pushed, not when it is popped. Otherwise two neighbours could
    // push the same pixel and it would be counted twice.
    seen[start.y() * w + start.x()] = 1;
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        ++region.pixels;
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint q = p + step;
            if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h)
                continue;
            char& mark = seen[q.y() * w + q.x()];
            if (mark || !near_white(image.pixel(q)))
                continue;
            mark = 1;
            stack.push_back(q);
        }
    }
    // A QRect made from two corners includes both, so left 10 and right 19 give a width of 10.
    region.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return region;
}

// Bounding boxes of the near-white regions: buttons, header card, text box.
QList<Region> white_regions(const QImage& image) {
    // One mark per pixel, row after row. The marks carry over from one flood to the next, so a
    // region is reported once, at the first of its pixels that the scan meets.
    std::vector<char> seen(static_cast<std::size_t>(image.width()) * image.height(), 0);
    QList<Region> regions;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!seen[y * image.width() + x] && near_white(image.pixel(x, y)))
                regions.append(flood(image, seen, {x, y}));
    return regions;
}

} // namespace

// The size limits are written for a window 720 wide and scale with it. At width 1440 ratio is 2,
// so a region needs 1600 pixels to count, and a button is 40 to 140 high and at most 1200 wide. An
// empty window rectangle gives ratio 0, with which no region passes as a button, so the result is
// nullopt.
std::optional<Layout> find_layout(const QImage& shot, const QRect& window) {
    // Cropping makes the coordinates below relative to the window; the translated() calls at the
    // end turn them back into those of the screenshot.
    const QImage image = shot.copy(window).convertToFormat(QImage::Format_RGB32);
    const double ratio = window.width() / 720.0;
    QList<QRect> buttons;
    QList<Region> large;
    for (const Region& region : white_regions(image)) {
        if (region.pixels < 400 * ratio * ratio)
            continue;
        const QRect& box = region.box;
        if (box.height() >= 20 * ratio && box.height() <= 70 * ratio && box.width() <= 600 * ratio)
            buttons.append(box);
        else
            large.append(region);
    }
    // With another count a button may be covered, not yet drawn or tinted, and the positions in
    // the sorted list would mean nothing. wait_for_layout simply tries again.
    if (buttons.size() != 5)
        return std::nullopt;
    // Reading order: the capture row, then the tools row.
    std::sort(buttons.begin(), buttons.end(), [ratio](const QRect& a, const QRect& b) {
        // Tops that differ by up to 8 scaled pixels count as one row, so a button at top 101, left
        // 20 still sorts before one at top 100, left 200.
        if (std::abs(a.top() - b.top()) > 8 * ratio)
            return a.top() < b.top();
        return a.left() < b.left();
    });
    const int below = buttons.last().bottom();
    const Region* box = nullptr;
    // Among the large regions that start below the last button, the one with the most white pixels
    // is taken as the text box. The pointer refers into large, so that list must not change from
    // here on.
    for (const Region& region : large)
        if (region.box.top() > below && (!box || region.pixels > box->pixels))
            box = &region;
    if (!box)
        return std::nullopt;
    Layout layout;
    layout.window = window;
    for (const QRect& button : buttons)
        layout.buttons.append(button.translated(window.topLeft()));
    layout.text_box = box->box.translated(window.topLeft());
    // bottom() is the last row inside the box, so adding 2 leaves one row free between them. The
    // status area reaches to the middle of the window's width and down to its last row.
    layout.status = QRect(QPoint(layout.text_box.left(), layout.text_box.bottom() + 2),
                          QPoint(window.center().x(), window.bottom()));
    return layout;
}

QList<QPoint> underline_pixels(const QImage& shot, const QRect& area) {
    QList<QPoint> found;
    // Clipping keeps pixel() inside the image. An area wholly outside the screenshot becomes empty
    // and gives an empty list.
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // (220, 60, 60) matches. (200, 120, 120) is within the three channel limits, but its
            // red leads its green by 80, less than 90, so such a greyish pink is left out.
            const QRgb p = shot.pixel(x, y);
            // The wave is thin: smoothed, its pixels are lighter than its colour.
            if (qRed(p) >= 180 && qGreen(p) <= 130 && qBlue(p) <= 130 && qRed(p) - qGreen(p) >= 90)
                found.append({x, y});
        }
    return found;
}

// Case and line breaks do not matter: "Hello\n  World" becomes "hello world". It is a plain
// substring test, so "art" is also found in "start".
bool has_words(const QString& text, const QString& words) {
    const auto normal = [](const QString& s) {
        return s.toLower()
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
            .join(QLatin1Char(' '));
    };
    return normal(text).contains(normal(words));
}

// ---- the X connection ------------------------------------------------------

// The test's own client: screenshots, geometry, the close request and the
// grab probe, which xdotool does not offer.
class XConnection {
public:
    // xcb_connect returns an object even when it fails, so ok() must be asked before the other
    // methods: without a working connection there is no setup for screen() to read.
    explicit XConnection(const QString& display)
        : connection(xcb_connect(qPrintable(display), nullptr)) {}
    ~XConnection() { xcb_disconnect(connection); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return xcb_connection_has_error(connection) == 0; }
    const xcb_screen_t* screen() const {
        return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    }
    xcb_window_t root() const { return screen()->root; }
    // The window that has the keyboard.
    xcb_window_t input_focus() {
        // The xcb calls here come in pairs: the inner one sends the request, the _reply one waits
        // for the answer, which the caller must free. A failed request gives null, and free
        // accepts that.
        auto* reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return focus;
    }
    QRect root_geometry() const {
        return QRect(0, 0, screen()->width_in_pixels, screen()->height_in_pixels);
    }

    // An empty area stands for the whole root window. The image's (0, 0) is the top left corner of
    // area, and a null image reports failure, such as an area reaching beyond the screen, which
    // the server refuses.
    QImage image(QRect area) {
        const xcb_screen_t* s = screen();
        if (area.isEmpty())
            area = root_geometry();
        // The rows are copied unconverted into Format_RGB32, which matches 24-bit depth with the
        // low byte first on a little-endian machine. Other layouts are refused rather than shown
        // in wrong colours.
        if (s->root_depth != 24 ||
            xcb_get_setup(connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            return {};
        auto* reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root(),
                          static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                          static_cast<std::uint16_t>(area.width()),
                          static_cast<std::uint16_t>(area.height()), ~0U),
            nullptr);
        if (!reply)
            return {};
        QImage result;
        const int length = xcb_get_image_data_length(reply);
        const int stride = area.width() * 4;
        // The copy assumes four bytes per pixel, so a 100 by 50 area needs 20000 bytes. A server
        // that packs pixels tighter sends less, and the result stays null.
        if (length >= stride * area.height()) {
            result = QImage(area.size(), QImage::Format_RGB32);
            const std::uint8_t* data = xcb_get_image_data(reply);
            for (int y = 0; y < area.height(); ++y)
                std::memcpy(result.scanLine(y), data + static_cast<std::ptrdiff_t>(y) * stride,
                            static_cast<std::size_t>(stride));
        }
        std::free(reply);
        return result;
    }

    QRect geometry(xcb_window_t window) {
        auto* g = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        // The x and y in the geometry reply are relative to the parent, which is the frame once a
        // window manager has reparented the window. Translating the window's own (0, 0) gives its
        // place on the screen.
        auto* t = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root(), 0, 0), nullptr);
        QRect rect;
        if (g && t)
            rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(g);
        std::free(t);
        return rect;
    }

    // The root's child that holds the window: its frame when managed.
    xcb_window_t top_level(xcb_window_t window) {
        xcb_window_t current = window;
        // Climbs from parent to parent until the next one is the root. If a query fails, or the
        // root is not reached in 16 steps, the caller gets the window it passed in.
        for (int depth = 0; depth < 16; ++depth) {
            auto* tree =
                xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
            if (!tree)
                return window;
            const xcb_window_t parent = tree->parent;
            const xcb_window_t root_window = tree->root;
            std::free(tree);
            if (parent == root_window || parent == XCB_WINDOW_NONE)
                return current;
            current = parent;
        }
        return window;
    }

    bool mapped(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
        // Viewable means that the window and its ancestors are mapped, so a mapped window inside
        // an unmapped frame gives false.
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    std::optional<std::uint32_t> cardinal(xcb_window_t window, const char* name) {
        const xcb_atom_t property = atom(name);
        if (!property)
            return std::nullopt;
        // Accepting any type matters because callers read properties of type WINDOW and WM_STATE
        // too. The first 32-bit item is the result; a missing or empty property gives nullopt.
        auto* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
            nullptr);
        std::optional<std::uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

    bool send_delete_window(xcb_window_t window) {
        const xcb_atom_t protocols = atom("WM_PROTOCOLS");
        const xcb_atom_t delete_window = atom("WM_DELETE_WINDOW");
        if (!protocols || !delete_window)
            return false;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = delete_window;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server hands the event to the client that created the
        // window. A true result says that the message went out, not that the window closed.
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        return xcb_flush(connection) > 0;
    }

    // Tries to grab the key with exactly these modifiers on the root window:
    // someone else holds it when the server refuses. Kept when asked to,
    // else let go at once.
    std::optional<bool> grabbed_by_other(xcb_keysym_t keysym, std::uint16_t modifiers, bool keep) {
        auto* symbols = xcb_key_symbols_alloc(connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        // The first keycode that yields the keysym is used. A keysym that is not on the keyboard
        // cannot be probed, hence nullopt.
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        if (!code)
            return std::nullopt;
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 0, root(), modifiers, code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            // Access is the error for a combination that another client has grabbed. Other errors
            // say nothing about a holder, so they give nullopt and not false.
            const bool refused = error->error_code == XCB_ACCESS;
            std::free(error);
            return refused ? std::optional<bool>(true) : std::nullopt;
        }
        if (!keep)
            xcb_ungrab_key(connection, code, root(), modifiers);
        // The ungrab is merely queued by xcb. Waiting for the answer to a later request proves
        // that the server has dealt with it, so the probe cannot stop the application from
        // grabbing the keys a moment later.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return false;
    }

    bool map_to_spare_keycode(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_keycode_t first = setup->min_keycode;
        // With keycodes 8 to 255 count is 248, and index 247 in the table stands for keycode 255.
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
        auto* reply = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, first, count), nullptr);
        if (!reply)
            return false;
        const int per_code = reply->keysyms_per_keycode;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
        int spare = -1;
        // Looks from the highest keycode down for one whose columns are all zero, so that no key
        // in use is overwritten.
        for (int code = count - 1; code >= 0 && spare < 0; --code) {
            const xcb_keysym_t* row = symbols + static_cast<std::ptrdiff_t>(code) * per_code;
            if (std::all_of(row, row + per_code, [](xcb_keysym_t s) { return s == 0; }))
                spare = code;
        }
        // symbols and the rows point into the reply, so it can be freed only after the search.
        std::free(reply);
        if (spare < 0)
            return false;
        // The keysym fills every column of the row, so it comes out whichever modifiers are down.
        std::vector<xcb_keysym_t> row(static_cast<std::size_t>(per_code), keysym);
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_change_keyboard_mapping_checked(
                            connection, 1, static_cast<xcb_keycode_t>(first + spare),
                            static_cast<std::uint8_t>(per_code), row.data()));
        std::free(error);
        return !error;
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection;
};

// ---- the scene ---------------------------------------------------------------

namespace {

void end(QProcess* process) {
    if (!process || process->state() == QProcess::NotRunning)
        return;
    // kill cannot be ignored by the process, unlike a polite request to end. The wait makes sure
    // it is gone before the caller goes on.
    process->kill();
    process->waitForFinished(5000);
}

} // namespace

// Stops at the first failure and leaves its text in problem. Later methods that find x null then
// return an empty result or an error.
Scene::Scene(const QString& screen, const QList<QRect>& monitors, Needs needs)
    : app_program(QStringLiteral(TARNBECK_APP_PATH))
    , server({screen}) {
    if (!server.running()) {
        problem = server.error();
        return;
    }
    QStringList tools{QStringLiteral("xdotool")};
    if (needs == Needs::application)
        tools << QStringLiteral("xclip") << QStringLiteral("tesseract");
    for (const QString& tool : tools)
        if (test_support::find_program(tool).isEmpty()) {
            problem = tool + QStringLiteral(" is not installed");
            return;
        }
    x = std::make_unique<XConnection>(server.display());
    if (!x->ok()) {
        problem = QStringLiteral("cannot connect to ") + server.display();
        return;
    }
    if (!monitors.isEmpty())
        problem = test_support::set_monitors(server, monitors);
}

// The clients go before the window manager, and the server, being a member, outlives all three
// because members are destroyed after this body.
Scene::~Scene() {
    end(application.get());
    end(helper.get());
    end(window_manager.get());
}

QString Scene::start_window_manager() {
    const QString openbox = test_support::find_program(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        return QStringLiteral("openbox is not installed");
    window_manager = std::make_unique<QProcess>();
    window_manager->setProcessEnvironment(child_environment());
    window_manager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its start-up command runs once it manages the screen: a window mapped
    // before that may be lost in its start, never managed.
    const QString ready = runtime_folder.filePath(QStringLiteral("openbox-ready"));
    window_manager->start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                    QStringLiteral("touch ") + ready});
    if (!window_manager->waitForStarted(10000))
        return QStringLiteral("openbox did not start: ") + window_manager->errorString();
    QDeadlineTimer deadline(20000);
    while (!x->cardinal(x->root(), "_NET_SUPPORTING_WM_CHECK") || !QFile::exists(ready)) {
        if (deadline.hasExpired() || window_manager->state() == QProcess::NotRunning)
            return QStringLiteral("openbox did not take over the screen");
        QThread::msleep(100);
    }
    return {};
}

QProcessEnvironment Scene::child_environment() const {
    // The window manager, the helper and the application all start from this environment, so they
    // share the scene's own runtime folder.
    QProcessEnvironment env = server.environment();
    if (runtime_folder.isValid())
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_folder.path());
    return env;
}

void Scene::set_app_variable(const QString& name, const QString& value) {
    app_variables.insert(name, value);
}

void Scene::set_app_arguments(const QStringList& arguments) {
    app_arguments = arguments;
}

void Scene::set_app_program(const QString& program) {
    app_program = program;
}

QString Scene::start_app(const QString& scale) {
    QProcessEnvironment env = child_environment();
    env.remove(QStringLiteral("TESSERACT_CMD"));
    // The order decides who wins: a test can set TESSERACT_CMD again after the removal above, but
    // the scale argument below overrides a QT_SCALE_FACTOR set by the test.
    env.insert(app_variables);
    if (scale.isEmpty())
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    else
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    // Replacing the pointer destroys the previous QProcess, which kills an application still
    // running, so a scene has one at a time.
    application = std::make_unique<QProcess>();
    application->setProcessEnvironment(env);
    application->setProcessChannelMode(QProcess::ForwardedChannels);
    application->start(app_program, app_arguments);
    if (!application->waitForStarted(10000))
        return QStringLiteral("the application did not start: ") + application->errorString();
    if (!wait_for_app_windows(MAIN_TITLE, 1))
        return QStringLiteral("the main window did not appear");
    // Taken once, after exactly one window with the main title is visible. layout() relies on this
    // id, so start_app must have succeeded first.
    main_window = app_windows(MAIN_TITLE).value(0);
    return {};
}

Started Scene::start_over_text(const QRect& text_window, const QString& words,
                               const QString& scale) {
    if (QString shown = show_text(text_window, words); !shown.isEmpty())
        return {std::nullopt, shown};
    if (QString started = start_app(scale); !started.isEmpty())
        return {std::nullopt, started};
    if (auto found = wait_for_layout())
        return {found, {}};
    return {std::nullopt, QStringLiteral("the main window's buttons were not found on screen")};
}

QString Scene::close_app() {
    if (QString sent = request_close(app_window()); !sent.isEmpty())
        return sent;
    const auto status = wait_for_exit();
    // No status covers both a timeout and a crash, since wait_for_exit gives nullopt for either.
    if (!status)
        return QStringLiteral("the application did not end after its window was closed");
    if (*status != 0)
        return QStringLiteral("the application ended with status %1").arg(*status);
    return {};
}

void Scene::start_helper(const QStringList& args, const QString& scale) {
    QProcessEnvironment env = child_environment();
    if (scale.isEmpty())
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    else
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    helper = std::make_unique<QProcess>();
    // Output of an earlier helper must go, or show_text could match the old "shown" line and take
    // the id of a window that no longer exists.
    helper_seen.clear();
    helper->setProcessEnvironment(env);
    // Only the error channel is forwarded; standard output has to stay captured for helper_output.
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper->start(QCoreApplication::applicationFilePath(), args);
}

std::optional<int> Scene::wait_for_helper_exit(int timeout_ms) {
    if (!helper)
        return std::nullopt;
    const bool ended =
        helper->state() == QProcess::NotRunning || helper->waitForFinished(timeout_ms);
    // Collects what the helper wrote just before it ended, so a test can still look at it after
    // this call.
    helper_output();
    if (!ended || helper->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return helper->exitCode();
}

QString Scene::show_text(const QRect& geometry, const QString& text, int pixel_size) {
    start_helper({TEXT_WINDOW_SWITCH, QString::number(geometry.x()), QString::number(geometry.y()),
                  QString::number(geometry.width()), QString::number(geometry.height()),
                  QString::number(pixel_size), text});
    // The line end is part of the pattern because output arrives in pieces: "shown 123" may be the
    // start of "shown 12345\n", and matching early would give a wrong id.
    const QRegularExpression shown(QStringLiteral("shown (\\d+)\n"));
    QDeadlineTimer deadline(30000);
    while (true) {
        const auto match = shown.match(QString::fromLatin1(helper_output()));
        if (match.hasMatch()) {
            text_id = match.captured(1).toUInt();
            return {};
        }
        if (deadline.hasExpired() || helper->state() == QProcess::NotRunning)
            return helper->state() == QProcess::NotRunning
                       ? QStringLiteral("the text window ended with status %1 before it appeared")
                             .arg(helper->exitCode())
                       : QStringLiteral("the text window did not appear");
        helper->waitForReadyRead(200);
    }
}

QByteArray Scene::helper_output() {
    // Reading empties the process's buffer, so the bytes are gathered in helper_seen. That way
    // show_text and later waits can search everything since the helper started.
    if (helper)
        helper_seen += helper->readAllStandardOutput();
    return helper_seen;
}

bool Scene::write_to_helper(const QByteArray& bytes) {
    if (!helper || helper->state() != QProcess::Running)
        return false;
    return helper->write(bytes) == bytes.size() && helper->waitForBytesWritten(5000);
}

bool Scene::wait_for_helper_output(const QByteArray& part, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // The search covers all output since the helper started, so a part that was printed earlier,
    // even before this call, succeeds at once.
    while (!helper_output().contains(part)) {
        if (deadline.hasExpired() || !helper || helper->state() == QProcess::NotRunning)
            return false;
        helper->waitForReadyRead(100);
    }
    return true;
}

QString Scene::user(const QStringList& xdotool_args) {
    return test_support::xdotool(server, xdotool_args);
}

QString Scene::focus(WindowId window) {
    // --sync makes xdotool wait until the focus has really moved, so keys pressed next go to this
    // window.
    return user({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
}

QString Scene::press(const QString& keys) {
    return user({QStringLiteral("key"), keys});
}

QString Scene::click(QPoint at) {
    return user({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
}

QString Scene::drag(QPoint from, QPoint to) {
    const auto at = [](QPoint p) {
        return QStringList{QString::number(p.x()), QString::number(p.y())};
    };
    QStringList args{QStringLiteral("mousemove")};
    // The pauses give the application time to see the press, the moves and the release as separate
    // steps instead of one jump.
    args << at(from) << QStringLiteral("sleep") << QStringLiteral("0.1")
         << QStringLiteral("mousedown") << QStringLiteral("1");
    constexpr int steps = 5;
    // From (10, 10) to (60, 30) the pointer stops at (20, 14), (30, 18), (40, 22), (50, 26) and
    // (60, 30). Multiplying before dividing makes the last stop exactly the end point.
    for (int i = 1; i <= steps; ++i)
        args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
             << at(from + (to - from) * i / steps);
    args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup")
         << QStringLiteral("1");
    return user(args);
}

QString Scene::drag_across(const QRect& area) {
    // Starts and ends 6 pixels inside the corners: for 100 by 50 at (0, 0) the drag runs from (6,
    // 6) to (93, 43).
    return drag(area.topLeft() + QPoint(6, 6), area.bottomRight() - QPoint(6, 6));
}

QList<WindowId> Scene::app_windows(const QString& title_pattern) {
    QList<WindowId> ids;
    if (!application || application->state() == QProcess::NotRunning)
        return ids;
    // --all demands that process id and title both match; xdotool would otherwise accept either.
    // The title is a regular expression.
    const auto result = test_support::run(test_support::find_program(QStringLiteral("xdotool")),
                                          {QStringLiteral("search"), QStringLiteral("--all"),
                                           QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                           QString::number(application->processId()),
                                           QStringLiteral("--name"), title_pattern},
                                          server.environment(), {}, 20000);
    for (const QByteArray& line : result.out.split('\n'))
        if (!line.trimmed().isEmpty())
            ids.append(line.trimmed().toUInt());
    return ids;
}

bool Scene::wait_for_app_windows(const QString& title_pattern, int count, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // The count must match exactly: 0 waits until the windows are gone, and a surplus window keeps
    // the wait going.
    while (app_windows(title_pattern).size() != count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

bool Scene::wait_for_keyboard(const QString& title_pattern, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!x || !app_windows(title_pattern).contains(x->input_focus())) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

QImage Scene::screenshot(const QRect& area) {
    return x ? x->image(area) : QImage();
}

QString Scene::window_property(WindowId window, const QString& name) {
    const auto result = test_support::run(test_support::find_program(QStringLiteral("xprop")),
                                          {QStringLiteral("-id"), QString::number(window), name},
                                          server.environment(), {}, 20000);
    const QString line = QString::fromUtf8(result.out).trimmed();
    // xprop reports a missing property as text, so the exit code alone does not reveal it. On
    // success the whole line is returned, name and type included.
    const bool missing =
        line.contains(QLatin1String("not found")) || line.contains(QLatin1String("no such atom"));
    return result.exit_code == 0 && !missing ? line : QString();
}

QRect Scene::geometry(WindowId window) {
    return x ? x->geometry(window) : QRect();
}

QRect Scene::frame_geometry(WindowId window) {
    // Measures the frame when the window is managed, while geometry() measures the application's
    // own area inside it.
    return x ? x->geometry(x->top_level(window)) : QRect();
}

bool Scene::mapped(WindowId window) {
    return x && x->mapped(window);
}

std::optional<std::uint32_t> Scene::wm_state(WindowId window) {
    return x ? x->cardinal(window, "WM_STATE") : std::nullopt;
}

WindowId Scene::active_window() {
    return x ? x->cardinal(x->root(), "_NET_ACTIVE_WINDOW").value_or(0) : 0;
}

QString Scene::pointer_away() {
    const QRect root = x ? x->root_geometry() : QRect();
    return user({QStringLiteral("mousemove"), QString::number(root.right()),
                 QString::number(root.bottom())});
}

std::optional<Layout> Scene::layout() {
    // Off the window, so no button shows its hover colour.
    pointer_away();
    // The screenshot covers the whole root window, so the window's root coordinates can be used
    // directly to crop it.
    return find_layout(screenshot(), geometry(main_window));
}

std::optional<Layout> Scene::wait_for_layout(int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // The deadline is tested before the first look, so a timeout of 0 returns nullopt without a
    // screenshot.
    while (!deadline.hasExpired()) {
        if (auto found = layout())
            return found;
        QThread::msleep(200);
    }
    return std::nullopt;
}

QString Scene::clipboard() {
    // The program that copied the text must itself answer xclip, so a busy owner can keep it
    // waiting; the 5 second limit ends that. An empty result may mean failure as well as empty
    // text.
    const auto result = test_support::run(
        test_support::find_program(QStringLiteral("xclip")),
        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
        server.environment(), {}, 5000);
    return result.finished && result.exit_code == 0 ? QString::fromUtf8(result.out) : QString();
}

QString Scene::copy_until(const Layout& layout, const QString& words, int timeout_ms) {
    return copy_until(
        layout, [&words](const QString& text) { return has_words(text, words); }, timeout_ms);
}

QString Scene::copy_until(const Layout& layout, const std::function<bool(const QString&)>& done,
                          int timeout_ms) {
    QString text;
    QDeadlineTimer deadline(timeout_ms);
    // Returns the last text read whether or not done accepted it, so the caller has to check. The
    // deadline is tested between clicks, not between the ten reads after each, so a call can run
    // past timeout_ms.
    while (!deadline.hasExpired()) {
        if (!click(layout.copy()).isEmpty())
            return text;
        // The click waits in the queue while Tesseract blocks the window.
        for (int i = 0; i < 10; ++i) {
            text = clipboard();
            if (done(text))
                return text;
            QThread::msleep(100);
        }
    }
    return text;
}

QString Scene::request_close(WindowId window) {
    if (!x || !x->send_delete_window(window))
        return QStringLiteral("the close request could not be sent");
    return {};
}

std::optional<int> Scene::wait_for_exit(int timeout_ms) {
    if (!application)
        return std::nullopt;
    // The state is tested first because waitForFinished returns false for a process that has
    // already ended, which would look like a timeout.
    if (application->state() != QProcess::NotRunning && !application->waitForFinished(timeout_ms))
        return std::nullopt;
    if (application->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return application->exitCode();
}

QString Scene::map_key(std::uint32_t keysym) {
    if (!x || !x->map_to_spare_keycode(keysym))
        return QStringLiteral("no spare keycode for keysym %1").arg(keysym, 0, 16);
    return {};
}

std::optional<bool> Scene::hotkey_grabbed() {
    const auto ctrl_shift = static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    // The keysym of a Latin letter equals its character code, so 's' can be passed as it is. True
    // means that another client holds Ctrl+Shift+S, false that it is free, nullopt that the probe
    // failed.
    return x ? x->grabbed_by_other('s', ctrl_shift, false) : std::nullopt;
}

QString Scene::hold_keys(std::uint32_t keysym, std::uint16_t modifiers) {
    // The grab belongs to the scene's X connection and lasts until that closes, so the application
    // meets a combination already taken. Here false is the good outcome: nobody else had the keys
    // and the scene now holds them.
    const auto held = x ? x->grabbed_by_other(keysym, modifiers, true) : std::nullopt;
    if (!held)
        return QStringLiteral("the keys could not be grabbed");
    return *held ? QStringLiteral("another client holds the keys already") : QString();
}

bool Scene::wait_for_hotkey_grab(bool held, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // An empty optional differs from both true and false, so a failed probe counts as not there
    // yet and is repeated until the deadline.
    while (hotkey_grabbed() != held) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace end_to_end
