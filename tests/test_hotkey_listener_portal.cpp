// The GlobalShortcuts portal back end against a fake portal on a private
// session bus: binding, activations, refusals and closing the session.
#include "hotkey_listener/backend_p.h"
#include "private_bus.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

using hotkey_listener::Unavailable;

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

private:
    std::unique_ptr<test_support::PrivateSessionBus> bus;
};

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
    const auto listener = hotkey_listener::make_portal_listener(hotkey_listener::DEFAULT_HOTKEY,
                                                                [&] { ++triggered; });
    listener->start();
    QVERIFY(fake.wait_for(QStringLiteral("bind capture CTRL+SHIFT+s")));
    // The portal's answer to the binding goes out before any activation,
    // and the bus keeps one sender's messages in order.
    for (const QString& id : activate)
        fake.command("activate " + id.toUtf8());
    // A marker activation after the others: once it is in, all of them are.
    fake.command("activate capture");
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
    QVERIFY(!listener->bound());
    listener->start();
    QVERIFY(fake.wait_for(QStringLiteral("bind capture CTRL+SHIFT+s")));
    // An activation comes after the binding's answer: once it is in, so is that.
    fake.command("activate capture");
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
    QVERIFY(fake.wait_for(QStringLiteral("closed")));
    fake.command("activate capture");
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

QTEST_GUILESS_MAIN(TestHotkeyListenerPortal)
#include "test_hotkey_listener_portal.moc"
