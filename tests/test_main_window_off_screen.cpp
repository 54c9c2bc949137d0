// A window hidden for a capture is waited for until the window system has
// taken it off the screen: on a private X server, bare and under openbox,
// which puts every window into a frame of its own.
#include "main_window/off_screen_p.h"
#include "test_support.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace {

test_support::XvfbServer* server = nullptr;

xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

template <typename Reply> std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply) {
    return {reply, &std::free};
}

xcb_atom_t atom(const char* name) {
    const auto reply = owned(xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's first 32-bit value of a property, if it has one.
std::optional<uint32_t> value_of(xcb_window_t window, const char* name) {
    const auto reply = owned(xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(name), XCB_ATOM_ANY, 0, 1),
        nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

xcb_window_t parent_of(xcb_window_t window) {
    const auto reply =
        owned(xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr));
    return reply ? reply->parent : xcb_window_t(XCB_WINDOW_NONE);
}

bool mapped(xcb_window_t window) {
    const auto reply = owned(xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// A window manager has taken over: maps of the window's children go to it.
bool redirecting(xcb_window_t window) {
    const auto reply = owned(xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), window), nullptr));
    return reply && (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

xcb_window_t root() {
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

constexpr uint32_t NORMAL_STATE = 1;

} // namespace

class TestMainWindowOffScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void window_is_off_screen_when_told_data();
    void window_is_off_screen_when_told();
};

void TestMainWindowOffScreen::initTestCase() {
    QVERIFY2(server->running(), qPrintable(server->error()));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestMainWindowOffScreen::window_is_off_screen_when_told_data() {
    QTest::addColumn<bool>("window_manager");
    QTest::addRow("no window manager") << false;
    QTest::addRow("in openbox's frame") << true;
}

void TestMainWindowOffScreen::window_is_off_screen_when_told() {
    QFETCH(bool, window_manager);
    QProcess openbox;
    const QTemporaryDir folder;
    if (window_manager) {
        const QString program = test_support::find_program(QStringLiteral("openbox"));
        if (program.isEmpty() && test_support::tools_required())
            QFAIL("openbox is not installed");
        if (program.isEmpty())
            QSKIP("openbox is not installed");
        openbox.setProcessEnvironment(server->environment());
        openbox.setProcessChannelMode(QProcess::ForwardedChannels);
        // Its start-up command runs once it manages the screen; a map before
        // that may be lost in its start.
        const QString ready = folder.filePath(QStringLiteral("ready"));
        openbox.start(program, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                QStringLiteral("touch ") + ready});
        QVERIFY(openbox.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 20000);
        QVERIFY(redirecting(root()));
    }
    QWindow window;
    window.resize(240, 160);
    window.show();
    const auto id = xcb_window_t(window.winId());
    // Shown as a managed window is: in its frame, in the normal state.
    if (window_manager)
        QTRY_VERIFY_WITH_TIMEOUT(value_of(id, "WM_STATE") == NORMAL_STATE, 20000);
    QTRY_VERIFY(mapped(id));
    const xcb_window_t frame = parent_of(id);
    QCOMPARE(frame != root(), window_manager);

    main_window::hide_at_once(&window);
    QCOMPARE(value_of(id, "_KDE_NET_WM_SKIP_CLOSE_ANIMATION"), std::optional<uint32_t>(1));
    window.hide();
    QObject context;
    bool told = false, frame_shown = true;
    std::optional<uint32_t> state;
    main_window::when_off_screen(&window, &context, std::chrono::milliseconds(0), [&] {
        told = true;
        frame_shown = mapped(id) || (frame != root() && mapped(frame));
        state = value_of(id, "WM_STATE");
    });
    QTRY_VERIFY(told);
    // What the window manager put around it went with it.
    QVERIFY(!frame_shown);
    QVERIFY(!state || *state != NORMAL_STATE);
    // The user's own close of the window animates as ever.
    QCOMPARE(value_of(id, "_KDE_NET_WM_SKIP_CLOSE_ANIMATION"), std::nullopt);
    if (window_manager) {
        openbox.terminate();
        QVERIFY(openbox.waitForFinished());
    }
}

int main(int argc, char** argv) {
    return test_support::exec_on_private_x<TestMainWindowOffScreen>(argc, argv, server);
}

#include "test_main_window_off_screen.moc"
