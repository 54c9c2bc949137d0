// The global hotkey on a private X server, driven by real key events.
#include "hotkey_listener/listener.h"
#include "hotkey_listener/listener_p.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// Drives GlobalHotkey with key events that xdotool sends to a private X server, and checks the
// signals, threads, file descriptors and key grabs that result. The usual path is: start a hotkey,
// press keys, then let received() run the event loop until the queued signal reaches a Receiver.
// XConnection joins as a second client to grab keys itself or to read the lock state, and LocksOn
// toggles lock keys for the length of one test. The helpers share this pointer and dereference it
// unchecked, so they may run only once main() has got the server going. The tests share that one
// server too, so a grab or lock left behind by one would reach the next.
test_support::XvfbServer* server = nullptr;

// The default combination in xdotool's notation.
const QString HOTKEY = QStringLiteral("ctrl+shift+s");

// Stands for the main window: a receiver living on the GUI thread.
class Receiver : public QObject {
    Q_OBJECT
public:
    // The first connection has the default type, so Qt decides at emission: queued if the emitting
    // thread is not this object's thread, a plain call if it is. The direct one runs on the
    // emitting thread whichever that is, which is how a test can tell the two threads apart.
    explicit Receiver(GlobalHotkey& hotkey) {
        connect(&hotkey, &GlobalHotkey::triggered, this, &Receiver::on_triggered);
        // Sees the emission itself, on whatever thread it happens.
        connect(
            &hotkey, &GlobalHotkey::triggered, this,
            [this] { emitted_on = std::this_thread::get_id(); }, Qt::DirectConnection);
    }
    int count = 0;
    QThread* received_on = nullptr;
    // Written on the emitting thread, while count and received_on are written on the receiver's
    // thread. Read it after received() has returned.
    std::thread::id emitted_on;

Q_SIGNALS:
    void received();

private:
    // The count goes up before received() is emitted, so a wait woken by that signal already sees
    // the new value.
    void on_triggered() {
        ++count;
        received_on = QThread::currentThread();
        Q_EMIT received();
    }
};

// True only if the tool ran to its end and exited with 0. Tests wrap it in QVERIFY, so a key that
// could not be sent is not mistaken for a hotkey that stayed silent.
bool xdotool(const QStringList& args) {
    const auto result = test_support::run(test_support::find_program(QStringLiteral("xdotool")),
                                          args, server->environment(), {}, 20000);
    return result.finished && result.exit_code == 0;
}

bool press(const QString& keys) {
    return xdotool({QStringLiteral("key"), keys});
}

// Waits until the receiver has n signals, then a little longer so that a
// duplicate would have arrived too.
bool received(Receiver& receiver, int n) {
    // The count decides, not the spy: signals that came in before this call are already counted,
    // and then no wait takes place. The 5 seconds apply to each signal anew, so waiting for two
    // may take up to ten.
    QSignalSpy spy(&receiver, &Receiver::received);
    while (receiver.count < n)
        if (!spy.wait(5000))
            return false;
    // qWait keeps the event loop running, so a duplicate still in the queue is delivered here. The
    // result is true for more than n signals as well, which is why callers compare the count
    // exactly afterwards.
    QTest::qWait(300);
    return true;
}

// QDir::System is needed for /proc/self/fd: links to sockets and pipes have targets that are no
// existing files, and QDir leaves such links out otherwise. Reading that folder takes a descriptor
// of its own, which adds the same one to each count and cancels out when two counts are compared.
int entries_in(const QString& folder) {
    return static_cast<int>(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}
// The listeners' own threads: Qt and GLib start and end helper threads of
// their own, so the process's whole count would lie.
int thread_count() {
    // Linux shows one folder per thread here, with the thread's name and a line break in comm,
    // hence the trimmed(). The kernel keeps at most 15 characters of a name, so a longer
    // LISTENER_THREAD_NAME would never match. A thread that ends between the listing and the open
    // is simply not counted.
    int named = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) &&
            comm.readAll().trimmed() == hotkey_listener::LISTENER_THREAD_NAME)
            ++named;
    }
    return named;
}
int open_fd_count() {
    return entries_in(QStringLiteral("/proc/self/fd"));
}

// The test's own view of the server, for what xdotool cannot tell.
class XConnection {
public:
    // xcb_connect() returns an object even when it fails, never null, so ask ok() before anything
    // else. The destructor may disconnect a failed connection as well.
    XConnection()
        : connection(xcb_connect(qPrintable(server->display()), nullptr)) {}
    ~XConnection() { xcb_disconnect(connection); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return xcb_connection_has_error(connection) == 0; }
    // The root of the first screen. It needs a working connection, since a failed one has no setup
    // data to read.
    xcb_window_t root() const {
        return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }

    // The mask holds modifier and lock bits together with mouse button bits, so callers pick out
    // the bits they mean. A missing reply reads as 0, the same as nothing pressed.
    std::uint16_t modifier_state() const {
        auto* reply =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root()), nullptr);
        const std::uint16_t mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

    // The round trip at the end makes sure the server has applied the setting before xdotool, a
    // separate client, sends its keys.
    void set_auto_repeat(bool on) {
        const std::uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
        xcb_change_keyboard_control(connection, XCB_KB_AUTO_REPEAT_MODE, &mode);
        sync();
    }

    // How many presses of ctrl+shift+key a client with its own grab receives
    // while xdotool holds the combination down for the given seconds.
    int presses_while_held(xcb_keysym_t keysym, const QString& key, const QString& seconds) {
        // A grab names a physical key, so the keysym is first looked up in the server's keyboard
        // map. The lookup returns an allocated list of keycodes, of which the first is used; the
        // list and the table are both released here.
        auto* symbols = xcb_key_symbols_alloc(connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        const auto modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
        // Asynchronous modes keep keyboard and pointer events flowing while the grab is active; a
        // synchronous grab would freeze them until released. The modifiers must match exactly, so
        // a lock key that is on would keep this grab from firing.
        xcb_grab_key(connection, 0, root(), modifiers, code, XCB_GRAB_MODE_ASYNC,
                     XCB_GRAB_MODE_ASYNC);
        sync();
        const QString keys = QStringLiteral("ctrl+shift+") + key;
        // One xdotool run does press, pause and release, so the time held does not depend on
        // starting a second process. The call returns after the release, and the events are
        // counted afterwards.
        xdotool({QStringLiteral("keydown"), keys, QStringLiteral("sleep"), seconds,
                 QStringLiteral("keyup"), keys});
        // Events the server sent before its answer arrive before it, so once this returns they are
        // in xcb's queue and the polling loop below finds them without waiting.
        sync();
        int presses = 0;
        while (auto* event = xcb_poll_for_event(connection)) {
            // The top bit marks events made with SendEvent and is masked off before the type is
            // compared. Releases are left out, since auto-repeat sends them between the presses.
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS)
                ++presses;
            std::free(event);
        }
        // The grab must go before the caller starts its own hotkey, and the round trip confirms
        // that the server has dropped it.
        xcb_ungrab_key(connection, code, root(), XCB_MOD_MASK_ANY);
        sync();
        return presses;
    }

    // Takes ctrl+shift (and the extra modifiers) with the key for this
    // client, as another program holding the combination does; false when
    // the server refused.
    bool hold(xcb_keysym_t keysym, std::uint16_t extra = 0) {
        auto* symbols = xcb_key_symbols_alloc(connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        held_code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        const auto modifiers =
            static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | extra);
        // The checked request waits for the server's verdict. If another client already has the
        // same key with the same modifiers, the server answers with an access error, and a null
        // error means the grab was granted.
        auto* error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 0, root(), modifiers, held_code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        // Keycode 0 means any key in a grab request, so a keysym missing from the keyboard map
        // counts as refused even if the server raised no error.
        const bool granted = held_code != 0 && !error;
        std::free(error);
        return granted;
    }

    // Presses of the held combination this client has received.
    int presses_received() {
        // The queue is emptied while counting, so a second call reports just the presses that came
        // in since the first.
        sync();
        int presses = 0;
        while (auto* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS)
                ++presses;
            std::free(event);
        }
        return presses;
    }

private:
    void sync() {
        // The server handles one client's requests in order, so the reply to this small query
        // proves that the earlier ones have been processed. The reply's content does not matter.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_connection_t* connection;
    xcb_keycode_t held_code = 0;
};

// Turns lock keys on for one test and off again afterwards.
class LocksOn {
public:
    // A press toggles a lock key, so this turns locks on only if they were off before. The loop
    // goes through this->keys because the parameter of the same name has been moved from.
    explicit LocksOn(QStringList keys)
        : keys(std::move(keys)) {
        for (const QString& key : this->keys)
            press(key);
    }
    // Runs on an early return from a failed check too, so the locks do not stay on for the
    // following tests on the same server.
    ~LocksOn() {
        for (const QString& key : keys)
            press(key);
    }
    LocksOn(const LocksOn&) = delete;
    LocksOn& operator=(const LocksOn&) = delete;

private:
    const QStringList keys;
};

} // namespace

class TestHotkeyListener : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void x11_session_gets_a_real_listener();
    void combination_without_a_key_never_listens();
    void one_press_triggers_once_data();
    void one_press_triggers_once();
    void other_combinations_do_not_trigger_data();
    void other_combinations_do_not_trigger();
    void held_key_triggers_once();
    void start_twice_keeps_one_listener();
    void stop_without_start_and_stop_twice_do_nothing();
    void stop_then_start_listens_again();
    void no_signal_after_stop();
    void destroying_a_started_hotkey_leaves_nothing_behind();
    void triggered_is_queued_to_the_gui_thread();
    void combination_held_by_another_client_is_unavailable();
    void combination_no_key_types_is_unavailable();
    void free_combination_is_available();
};

// Qt Test calls this before each test function and each data row. The platform check matters
// because a hotkey on another Qt platform would not go through X grabs, which is what these tests
// observe.
void TestHotkeyListener::init() {
    TARNBECK_REQUIRE(server->running(), server->error());
    TARNBECK_REQUIRE(!test_support::find_program(QStringLiteral("xdotool")).isEmpty(),
                     QStringLiteral("xdotool"));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestHotkeyListener::x11_session_gets_a_real_listener() {
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    hotkey.start();
    const auto* listener = GlobalHotkeyTestAccess::listener(hotkey);
    QVERIFY(listener);
    QVERIFY(!hotkey_listener::internal::is_null_listener(*listener));
}

void TestHotkeyListener::combination_without_a_key_never_listens() {
    // Counted before the hotkey exists, so a listener thread started by mistake would show up as
    // one more at the end.
    const int threads = thread_count();
    GlobalHotkey hotkey(hotkey_listener::KeyCombination{.ctrl = true, .shift = true});
    Receiver receiver(hotkey);
    hotkey.start();
    const auto* listener = GlobalHotkeyTestAccess::listener(hotkey);
    QVERIFY(listener);
    QVERIFY(hotkey_listener::internal::is_null_listener(*listener));
    QCOMPARE(thread_count(), threads);
}

void TestHotkeyListener::one_press_triggers_once_data() {
    QTest::addColumn<QStringList>("locks");
    QTest::addColumn<int>("lock_mask"); // the modifier bits the locks must set
    QTest::addRow("no lock key on") << QStringList{} << 0;
    // X reports lock keys as modifier bits: Num Lock as Mod2 (16) here and Caps Lock as Lock (2),
    // so the row with both expects 18.
    QTest::addRow("num lock on") << QStringList{QStringLiteral("Num_Lock")} << int{XCB_MOD_MASK_2};
    QTest::addRow("caps lock on") << QStringList{QStringLiteral("Caps_Lock")}
                                  << int{XCB_MOD_MASK_LOCK};
    QTest::addRow("num lock and caps lock on")
        << QStringList{QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}
        << int{XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
}

void TestHotkeyListener::one_press_triggers_once() {
    QFETCH(QStringList, locks);
    QFETCH(int, lock_mask);
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    Receiver receiver(hotkey);
    hotkey.start();
    // The locks go on after start(), so the hotkey must already hold grabs that cover lock states
    // it has not seen yet. X compares modifiers exactly, and a grab for plain ctrl+shift would
    // miss the press.
    const LocksOn on(locks);
    XConnection x;
    QVERIFY(x.ok());
    // Confirms that the locks really are on; otherwise the row would pass without testing them.
    QCOMPARE(x.modifier_state() & (XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK), lock_mask);
    QVERIFY(press(HOTKEY));
    QVERIFY(received(receiver, 1));
    QCOMPARE(receiver.count, 1);
}

void TestHotkeyListener::other_combinations_do_not_trigger_data() {
    QTest::addColumn<QString>("keys");
    QTest::addRow("ctrl+s lacks shift") << QStringLiteral("ctrl+s");
    QTest::addRow("shift+s lacks ctrl") << QStringLiteral("shift+s");
    QTest::addRow("s alone") << QStringLiteral("s");
    QTest::addRow("ctrl+shift+a is another key") << QStringLiteral("ctrl+shift+a");
    QTest::addRow("ctrl+alt+shift+s has an extra modifier") << QStringLiteral("ctrl+alt+shift+s");
    QTest::addRow("ctrl+super+shift+s has an extra modifier")
        << QStringLiteral("ctrl+super+shift+s");
}

void TestHotkeyListener::other_combinations_do_not_trigger() {
    QFETCH(QString, keys);
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    Receiver receiver(hotkey);
    hotkey.start();
    QVERIFY(press(keys));
    // The server keeps order: once the real combination has come through, a
    // signal for the other one would have come before it.
    QVERIFY(press(HOTKEY));
    // A signal from the wrong combination would satisfy this wait by itself, but the real press
    // would then bring the count to 2 and the comparison below would fail.
    QVERIFY(received(receiver, 1));
    QCOMPARE(receiver.count, 1);
}

void TestHotkeyListener::held_key_triggers_once() {
    XConnection x;
    QVERIFY(x.ok());
    x.set_auto_repeat(true);
    // Without repeats from the server this test would prove nothing.
    const int raw_presses = x.presses_while_held('r', QStringLiteral("r"), QStringLiteral("1.5"));
    QVERIFY2(raw_presses > 3, qPrintable(QStringLiteral("the server repeated a held key only %1 "
                                                        "times")
                                             .arg(raw_presses)));
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    Receiver receiver(hotkey);
    hotkey.start();
    QVERIFY(xdotool({QStringLiteral("keydown"), HOTKEY, QStringLiteral("sleep"),
                     QStringLiteral("1.5"), QStringLiteral("keyup"), HOTKEY}));
    QVERIFY(received(receiver, 1));
    QCOMPARE(receiver.count, 1);
    // And the next press after the release counts again.
    QVERIFY(press(HOTKEY));
    QVERIFY(received(receiver, 2));
    QCOMPARE(receiver.count, 2);
}

void TestHotkeyListener::start_twice_keeps_one_listener() {
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    Receiver receiver(hotkey);
    hotkey.start();
    const auto* first = GlobalHotkeyTestAccess::listener(hotkey);
    // The baselines are taken after the first start(), so they include the running listener, and
    // the second start() must add nothing to them.
    const int threads = thread_count();
    const int fds = open_fd_count();
    hotkey.start();
    QCOMPARE(GlobalHotkeyTestAccess::listener(hotkey), first);
    QCOMPARE(thread_count(), threads);
    QCOMPARE(open_fd_count(), fds);
    QVERIFY(press(HOTKEY));
    QVERIFY(received(receiver, 1));
    QCOMPARE(receiver.count, 1);
}

void TestHotkeyListener::stop_without_start_and_stop_twice_do_nothing() {
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    Receiver receiver(hotkey);
    hotkey.stop();
    QVERIFY(!GlobalHotkeyTestAccess::listener(hotkey));
    hotkey.start();
    hotkey.stop();
    hotkey.stop();
    QVERIFY(!GlobalHotkeyTestAccess::listener(hotkey));
    hotkey.start();
    QVERIFY(press(HOTKEY));
    QVERIFY(received(receiver, 1));
    QCOMPARE(receiver.count, 1);
}

void TestHotkeyListener::stop_then_start_listens_again() {
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    Receiver receiver(hotkey);
    hotkey.start();
    QVERIFY(press(HOTKEY));
    QVERIFY(received(receiver, 1));
    // Restarted at once: the old grab must already be gone, or the new one fails.
    hotkey.stop();
    hotkey.start();
    QVERIFY(GlobalHotkeyTestAccess::listener(hotkey));
    QVERIFY(press(HOTKEY));
    QVERIFY(received(receiver, 2));
    QCOMPARE(receiver.count, 2);
}

void TestHotkeyListener::no_signal_after_stop() {
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    Receiver receiver(hotkey);
    // A second hotkey tells when the server has passed the keys on.
    GlobalHotkey sentinel(*hotkey_listener::parse_key_combination("Ctrl+Shift+D"));
    Receiver sentinel_receiver(sentinel);
    hotkey.start();
    sentinel.start();
    hotkey.stop();
    QVERIFY(press(HOTKEY));
    QVERIFY(press(QStringLiteral("ctrl+shift+d")));
    QVERIFY(received(sentinel_receiver, 1));
    QCOMPARE(receiver.count, 0);
}

void TestHotkeyListener::destroying_a_started_hotkey_leaves_nothing_behind() {
    const int threads = thread_count();
    const int fds = open_fd_count();
    // A helper thread of someone else's comes meanwhile, as Qt's and GLib's
    // do, and must not count.
    std::promise<void> released;
    // The guard below must release the promise before it joins, or the join would wait forever. It
    // is a guard because a failed check returns early, and destroying a thread that is still
    // joinable ends the process.
    std::thread helper([done = released.get_future()] { done.wait(); });
    const auto end_helper = qScopeGuard([&] {
        released.set_value();
        helper.join();
    });
    // The counts are compared right after reset(), so destruction has to wait for the listener
    // thread to end and close its descriptors. Repeating it catches a leftover that shows only on
    // a later start.
    for (int round = 0; round < 3; ++round) {
        auto hotkey = std::make_unique<GlobalHotkey>(hotkey_listener::DEFAULT_HOTKEY);
        hotkey->start();
        QCOMPARE(thread_count(), threads + 1);
        QVERIFY(open_fd_count() > fds);
        hotkey.reset();
        QCOMPARE(thread_count(), threads);
        QCOMPARE(open_fd_count(), fds);
    }
}

void TestHotkeyListener::triggered_is_queued_to_the_gui_thread() {
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    Receiver receiver(hotkey);
    hotkey.start();
    QVERIFY(press(HOTKEY));
    QVERIFY(received(receiver, 1));
    QCOMPARE(receiver.received_on, QThread::currentThread());
    QVERIFY(receiver.emitted_on != std::this_thread::get_id());
}

void TestHotkeyListener::combination_held_by_another_client_is_unavailable() {
    XConnection other;
    QVERIFY(other.ok());
    QVERIFY(other.hold('s'));
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    // The spy has to exist before start(), because the signal comes during that call.
    QSignalSpy unavailable(&hotkey, &GlobalHotkey::unavailable);
    hotkey.start();
    // X says so at once, inside start().
    QCOMPARE(unavailable.size(), 1);
    QCOMPARE(unavailable.at(0).at(0).value<hotkey_listener::Unavailable>(),
             hotkey_listener::Unavailable::taken);
    // xdotool succeeds regardless of who gets the key. The single press read by the other client
    // shows that it kept its grab.
    QVERIFY(press(HOTKEY));
    QCOMPARE(other.presses_received(), 1);
    // The grabs it did get, for the lock keys' states, went back too.
    XConnection third;
    QVERIFY(third.ok());
    // The hotkey object is still alive at this point, so these grabs succeed only if its failed
    // start() gave back the variants with Num Lock and Caps Lock.
    QVERIFY(third.hold('s', XCB_MOD_MASK_2));
    QVERIFY(third.hold('s', XCB_MOD_MASK_LOCK));
}

void TestHotkeyListener::combination_no_key_types_is_unavailable() {
    // No key of Xvfb's keyboard map types the grinning face.
    GlobalHotkey hotkey(*hotkey_listener::parse_key_combination("Ctrl+\xf0\x9f\x98\x80"));
    QSignalSpy unavailable(&hotkey, &GlobalHotkey::unavailable);
    hotkey.start();
    QCOMPARE(unavailable.size(), 1);
    QCOMPARE(unavailable.at(0).at(0).value<hotkey_listener::Unavailable>(),
             hotkey_listener::Unavailable::no_key);
}

void TestHotkeyListener::free_combination_is_available() {
    GlobalHotkey hotkey(*hotkey_listener::parse_key_combination("Ctrl+Alt+T"));
    QSignalSpy unavailable(&hotkey, &GlobalHotkey::unavailable);
    Receiver receiver(hotkey);
    hotkey.start();
    QVERIFY(press(QStringLiteral("ctrl+alt+t")));
    QVERIFY(received(receiver, 1));
    QCOMPARE(unavailable.size(), 0);
}

// The pointer is still null when it is passed here. init() dereferences it, so exec_on_private_x()
// has to set it before the tests run.
int main(int argc, char** argv) {
    return test_support::exec_on_private_x<TestHotkeyListener>(argc, argv, server);
}

#include "test_hotkey_listener.moc"
