// The GlobalShortcuts portal back end against a fake portal on a private
// session bus: binding, activations, refusals and closing the session.
#include "hotkey_listener/backend_p.h"
#include "private_bus.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

using hotkey_listener::Unavailable;

// Checks the portal listener against a fake portal process that takes text commands and reports
// what it was asked as lines. A test starts the listener, waits for the fake's line about the
// binding, sends commands such as an activation or a closed session, and then looks at what the
// listener's callbacks recorded. The order of messages on the bus does much of the work: a later
// activation that has arrived proves that the earlier messages have too. The private bus is shared
// by the tests and must be in the environment before Qt opens its session bus connection, while
// each test runs its own fake portal.
class TestHotkeyListenerPortal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void activations_data();
    void activations();
    void bound_only_with_a_trigger_data();
    void bound_only_with_a_trigger();
    void stopping_closes_the_session();
    void no_shortcut_without_the_portal_data();
    void no_shortcut_without_the_portal();
    void shortcut_asked_for_again_data();
    void shortcut_asked_for_again();
    void shortcut_lost_for_good_is_told_data();
    void shortcut_lost_for_good_is_told();

private:
    std::unique_ptr<test_support::PrivateSessionBus> bus;
};

// Runs once, before the other slots. The bus is a member so that it outlives the tests that hand
// its address to their fakes.
void TestHotkeyListenerPortal::initTestCase() {
    bus = std::make_unique<test_support::PrivateSessionBus>();
    TARNBECK_REQUIRE(bus->running(), bus->error());
    // Before Qt first opens the session bus.
    test_support::set_env("DBUS_SESSION_BUS_ADDRESS", bus->address());
}

void TestHotkeyListenerPortal::activations_data() {
    QTest::addColumn<QStringList>("activate");
    QTest::addColumn<int>("triggers");
    QTest::addRow("one activation, one trigger") << QStringList{QStringLiteral("capture")} << 1;
    QTest::addRow("two activations, two triggers")
        << QStringList{QStringLiteral("capture"), QStringLiteral("capture")} << 2;
    QTest::addRow("another shortcut's activation is not ours")
        << QStringList{QStringLiteral("someone-else")} << 0;
}

void TestHotkeyListenerPortal::activations() {
    QFETCH(QStringList, activate);
    QFETCH(int, triggers);
    test_support::FakePortal fake(bus->address(),
                                  {QStringLiteral("--shortcuts"), QStringLiteral("ok")});
    QVERIFY(fake.ready());
    int triggered = 0;
    // The callback writes to the local counter by reference, so the counter is declared first and
    // outlives the listener.
    const auto listener = hotkey_listener::make_portal_listener(hotkey_listener::DEFAULT_HOTKEY,
                                                                [&] { ++triggered; });
    listener->start();
    // The line shows the shortcut's id and the trigger in portal notation, so Ctrl+Shift+S has to
    // arrive as CTRL+SHIFT+s. Activations sent before it would find no shortcut.
    QVERIFY(fake.wait_for(QStringLiteral("bind capture CTRL+SHIFT+s")));
    // The portal's answer to the binding goes out before any activation,
    // and the bus keeps one sender's messages in order.
    for (const QString& id : activate)
        fake.command("activate " + id.toUtf8());
    // A marker activation after the others: once it is in, all of them are.
    fake.command("activate capture");
    // The marker adds one to the expected number: two activations give 3, and the foreign shortcut
    // gives 1, from the marker alone.
    QVERIFY(QTest::qWaitFor([&] { return triggered == triggers + 1; }, 5000));
    QCOMPARE(triggered, triggers + 1);
    listener->stop();
}

void TestHotkeyListenerPortal::bound_only_with_a_trigger_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("bound");
    QTest::addRow("the answer lists the shortcut with its trigger") << QStringLiteral("ok") << true;
    QTest::addRow("a yes that lists no trigger binds no key")
        << QStringLiteral("untriggered") << false;
}

void TestHotkeyListenerPortal::bound_only_with_a_trigger() {
    QFETCH(QString, answer);
    QFETCH(bool, bound);
    test_support::FakePortal fake(bus->address(), {QStringLiteral("--shortcuts"), answer});
    QVERIFY(fake.ready());
    int triggered = 0;
    const auto listener = hotkey_listener::make_portal_listener(hotkey_listener::DEFAULT_HOTKEY,
                                                                [&] { ++triggered; });
    // bound() has to be false before start() and again after stop(), so it tells of the present
    // state and not of a past success.
    QVERIFY(!listener->bound());
    listener->start();
    QVERIFY(fake.wait_for(QStringLiteral("bind capture CTRL+SHIFT+s")));
    // An activation comes after the binding's answer: once it is in, so is that.
    fake.command("activate capture");
    // The callback runs in both rows, even when the portal listed no trigger. bound() is therefore
    // about whether a key is assigned, not about whether activations get through.
    QVERIFY(QTest::qWaitFor([&] { return triggered == 1; }, 5000));
    QCOMPARE(listener->bound(), bound);
    listener->stop();
    QVERIFY(!listener->bound());
}

void TestHotkeyListenerPortal::stopping_closes_the_session() {
    test_support::FakePortal fake(bus->address(),
                                  {QStringLiteral("--shortcuts"), QStringLiteral("ok")});
    QVERIFY(fake.ready());
    int triggered = 0;
    const auto listener = hotkey_listener::make_portal_listener(hotkey_listener::DEFAULT_HOTKEY,
                                                                [&] { ++triggered; });
    listener->start();
    QVERIFY(fake.wait_for(QStringLiteral("bind capture CTRL+SHIFT+s")));
    listener->stop();
    // Waiting for the fake to report the closed session makes sure that the activation below is
    // sent after it.
    QVERIFY(fake.wait_for(QStringLiteral("closed")));
    fake.command("activate capture");
    // Nothing is expected to arrive, so there is no condition to wait for. The event loop runs for
    // a while to give a stray activation the chance to be delivered.
    QTest::qWait(300);
    QCOMPARE(triggered, 0);
    listener->stop(); // harmless when repeated
}

void TestHotkeyListenerPortal::no_shortcut_without_the_portal_data() {
    QTest::addColumn<QStringList>("portal"); // empty: none on the bus
    QTest::addColumn<Unavailable>("why");
    QTest::addRow("no portal on the bus") << QStringList() << Unavailable::no_hotkeys;
    QTest::addRow("the desktop refuses the session")
        << QStringList{QStringLiteral("--shortcuts"), QStringLiteral("refuse")}
        << Unavailable::refused;
}

void TestHotkeyListenerPortal::no_shortcut_without_the_portal() {
    QFETCH(QStringList, portal);
    QFETCH(Unavailable, why);
    std::unique_ptr<test_support::FakePortal> fake;
    if (!portal.isEmpty()) {
        fake = std::make_unique<test_support::FakePortal>(bus->address(), portal);
        QVERIFY(fake->ready());
    }
    int triggered = 0;
    QList<Unavailable> failures;
    const auto listener = hotkey_listener::make_portal_listener(
        hotkey_listener::DEFAULT_HOTKEY, [&] { ++triggered; },
        [&](Unavailable failure) { failures.append(failure); });
    listener->start();
    // Told once, whatever the reason.
    QTRY_COMPARE_WITH_TIMEOUT(failures, QList<Unavailable>{why}, 10000);
    if (fake) {
        // The request for a session did reach the portal, and the check below shows that the
        // listener stopped there: after a refusal it must not go on to bind.
        QVERIFY(fake->wait_for(QStringLiteral("create-session")));
        fake->command("activate capture");
        QTest::qWait(300);
        QVERIFY(!fake->lines().join(u'\n').contains(QLatin1String("bind")));
    } else {
        QTest::qWait(300);
    }
    QCOMPARE(triggered, 0);
    listener->stop();
}

namespace {

const QString BOUND = QStringLiteral("bind capture CTRL+SHIFT+s");

// Counts the lines equal to the full binding text, so each new request for the shortcut from this
// fake's start onwards adds one.
qsizetype bindings(test_support::FakePortal& fake) {
    return fake.lines().count(BOUND);
}

// A started portal listener and what it told: presses and failures.
struct Watched {
    // The counters stand before the listener, so they are ready when the constructor starts it and
    // are destroyed after it.
    int triggered = 0;
    QList<Unavailable> failures;
    std::unique_ptr<hotkey_listener::Listener> listener;

    // The callbacks hold this object's address, which is why it can be neither copied nor
    // assigned.
    Watched() {
        listener = hotkey_listener::make_portal_listener(
            hotkey_listener::DEFAULT_HOTKEY, [this] { ++triggered; },
            [this](Unavailable why) { failures.append(why); });
        listener->start();
    }
    // Stops the listener while the members its callbacks write to still exist, also when a failed
    // check leaves the test early.
    ~Watched() { listener->stop(); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
};

} // namespace

// The session ends from the desktop's side, or the portal restarts: the
// listener asks again, and the shortcut works again.
void TestHotkeyListenerPortal::shortcut_asked_for_again_data() {
    QTest::addColumn<bool>("restart");
    QTest::addRow("the desktop closes the session") << false;
    QTest::addRow("the portal restarts") << true;
}

void TestHotkeyListenerPortal::shortcut_asked_for_again() {
    QFETCH(bool, restart);
    const QStringList ok{QStringLiteral("--shortcuts"), QStringLiteral("ok")};
    auto fake = std::make_unique<test_support::FakePortal>(bus->address(), ok);
    QVERIFY(fake->ready());
    const Watched watched;
    QVERIFY(fake->wait_for(BOUND));
    if (restart) {
        // The old portal has to be gone first. Assigning the new one directly would build it while
        // the old one was still running.
        fake.reset();
        fake = std::make_unique<test_support::FakePortal>(bus->address(), ok);
        QVERIFY(fake->ready());
        QVERIFY(fake->wait_for(BOUND, 10000));
    } else {
        fake->command("close-session");
        // The first binding is already in the list, so 2 means that the listener asked once more.
        // After a restart the new fake starts with an empty list, and waiting for one line is
        // enough.
        QVERIFY(QTest::qWaitFor([&] { return bindings(*fake) == 2; }, 10000));
    }
    fake->command("activate capture");
    QVERIFY(QTest::qWaitFor([&] { return watched.triggered == 1; }, 5000));
    // A shortcut that was won back is no failure, so the user of the listener must not hear of the
    // gap.
    QCOMPARE(watched.failures, QList<Unavailable>());
}

// Asking again fails: told once, as a shortcut taken back.
void TestHotkeyListenerPortal::shortcut_lost_for_good_is_told_data() {
    QTest::addColumn<QString>("how");
    QTest::addRow("the portal comes back refusing") << QStringLiteral("refusing");
    QTest::addRow("the desktop keeps closing the session") << QStringLiteral("closing");
}

void TestHotkeyListenerPortal::shortcut_lost_for_good_is_told() {
    QFETCH(QString, how);
    auto fake = std::make_unique<test_support::FakePortal>(
        bus->address(), QStringList{QStringLiteral("--shortcuts"), QStringLiteral("ok")});
    QVERIFY(fake->ready());
    const Watched watched;
    QVERIFY(fake->wait_for(BOUND));
    if (how == QLatin1String("refusing")) {
        fake.reset();
        // The same refusal at the first start is told as refused. Here the shortcut had worked
        // before, so the expected reason is lost.
        fake = std::make_unique<test_support::FakePortal>(
            bus->address(), QStringList{QStringLiteral("--shortcuts"), QStringLiteral("refuse")});
        QVERIFY(fake->ready());
    } else {
        // Closes the session with bound at 1 and at 2 and waits for the second and third binding.
        // The third close, after the loop, is the one the listener no longer answers with a new
        // request but reports.
        for (qsizetype bound = 1; bound < 3; ++bound) {
            fake->command("close-session");
            QVERIFY(QTest::qWaitFor([&] { return bindings(*fake) == bound + 1; }, 10000));
        }
        fake->command("close-session");
    }
    QVERIFY(QTest::qWaitFor([&] { return !watched.failures.isEmpty(); }, 10000));
    // One entry, although several sessions were closed on the way: the closures that were followed
    // by a new binding are not told.
    QCOMPARE(watched.failures, QList<Unavailable>{Unavailable::lost});
    QCOMPARE(watched.triggered, 0);
}

// No GUI application is needed, since the portal listener is reached over the session bus and gets
// by with a plain event loop.
QTEST_GUILESS_MAIN(TestHotkeyListenerPortal)
#include "test_hotkey_listener_portal.moc"
