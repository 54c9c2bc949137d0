// The portal Request plumbing against a fake portal on a private bus: the
// predicted path, a moved one, an answer before the call returns, the time
// limits, and an answer that comes after them.
#include "app/portal_request.h"
#include "private_bus.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

using app_portal::PortalRequest;
using namespace std::chrono_literals;

namespace {

const QString URI = QStringLiteral("file:///nowhere/picture.png");

// What a request told, in order: "responded CODE URI" or "failed KIND".
class Outcome : public QObject {
public:
    explicit Outcome(PortalRequest& request) {
        connect(&request, &PortalRequest::responded, this,
                [this](uint response, const QVariantMap& results) {
                    events.append(QStringLiteral("responded %1 %2")
                                      .arg(response)
                                      .arg(results.value(QStringLiteral("uri")).toString())
                                      .trimmed());
                });
        connect(&request, &PortalRequest::failed, this, [this](PortalRequest::Failure failure) {
            events.append(failure == PortalRequest::Failure::time_limit
                              ? QStringLiteral("failed time_limit")
                              : QStringLiteral("failed no_portal"));
        });
    }
    QStringList events;
};

void start_screenshot(PortalRequest& request, PortalRequest::Limits limits) {
    request.start(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
                  {QString(), QVariantMap()}, limits);
}

} // namespace

class TestAppPortalRequest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void cancelled_request_tells_nothing();

private:
    std::unique_ptr<test_support::PrivateSessionBus> bus;
};

void TestAppPortalRequest::initTestCase() {
    bus = std::make_unique<test_support::PrivateSessionBus>();
    TARNBECK_REQUIRE(bus->running(), bus->error());
    // Before Qt first opens the session bus.
    test_support::set_env("DBUS_SESSION_BUS_ADDRESS", bus->address());
}

void TestAppPortalRequest::outcomes_data() {
    QTest::addColumn<QStringList>("portal"); // empty: no portal on the bus
    QTest::addColumn<int>("call_ms");
    QTest::addColumn<int>("answer_ms");
    QTest::addColumn<QStringList>("events");

    const QStringList answer{QStringLiteral("--screenshot"), QStringLiteral("uri:") + URI};
    const QStringList answered{QStringLiteral("responded 0 ") + URI};
    QTest::addRow("answered on the token's path") << answer << 5000 << 5000 << answered;
    QTest::addRow("answered before the call returns")
        << answer + QStringList{QStringLiteral("--answer-first")} << 5000 << 5000 << answered;
    // Such a portal answers on a path we learn only from the call's reply, so
    // it must answer some time after that, as a real one does.
    QTest::addRow("a Request elsewhere than the token's is followed")
        << answer + QStringList{QStringLiteral("--moved"), QStringLiteral("--answer-after"),
                                QStringLiteral("1000")}
        << 5000 << 5000 << answered;
    QTest::addRow("a refusal is an answer")
        << QStringList{QStringLiteral("--screenshot"), QStringLiteral("refuse:2")} << 5000 << 5000
        << QStringList{QStringLiteral("responded 2")};
    QTest::addRow("no portal on the bus")
        << QStringList() << 5000 << 5000 << QStringList{QStringLiteral("failed no_portal")};
    QTest::addRow("no answer: the answer's limit")
        << QStringList{QStringLiteral("--screenshot"), QStringLiteral("silent")} << 5000 << 400
        << QStringList{QStringLiteral("failed time_limit")};
    QTest::addRow("a call that never returns: the call's limit")
        << QStringList{QStringLiteral("--screenshot"), QStringLiteral("hung")} << 400 << 60000
        << QStringList{QStringLiteral("failed time_limit")};
    QTest::addRow("an answer after the limit still comes")
        << answer + QStringList{QStringLiteral("--answer-after"), QStringLiteral("1200")} << 5000
        << 300 << QStringList{QStringLiteral("failed time_limit"), answered.front()};
}

void TestAppPortalRequest::outcomes() {
    QFETCH(QStringList, portal);
    QFETCH(int, call_ms);
    QFETCH(int, answer_ms);
    QFETCH(QStringList, events);
    std::unique_ptr<test_support::FakePortal> fake;
    if (!portal.isEmpty()) {
        fake = std::make_unique<test_support::FakePortal>(bus->address(), portal);
        QVERIFY(fake->ready());
    }
    PortalRequest request(QDBusConnection::sessionBus());
    const Outcome outcome(request);
    start_screenshot(request,
                     {std::chrono::milliseconds(call_ms), std::chrono::milliseconds(answer_ms)});
    QVERIFY2(outcome.events.isEmpty(), "answered inside start()");
    QTRY_COMPARE_WITH_TIMEOUT(outcome.events.size(), events.size(), 15000);
    QCOMPARE(outcome.events, events);
}

void TestAppPortalRequest::cancelled_request_tells_nothing() {
    test_support::FakePortal fake(bus->address(),
                                  {QStringLiteral("--screenshot"), QStringLiteral("uri:") + URI,
                                   QStringLiteral("--answer-after"), QStringLiteral("300")});
    QVERIFY(fake.ready());
    PortalRequest cancelled(QDBusConnection::sessionBus());
    const Outcome told(cancelled);
    start_screenshot(cancelled, {5s, 5s});
    cancelled.cancel();
    // A second request, answered after the first by the same sender: once its
    // answer is in, the first one's has been delivered too.
    PortalRequest marker(QDBusConnection::sessionBus());
    const Outcome marked(marker);
    QVERIFY(fake.wait_for(QStringLiteral("screenshot")));
    start_screenshot(marker, {5s, 5s});
    QTRY_COMPARE_WITH_TIMEOUT(marked.events.size(), 1, 15000);
    QCOMPARE(told.events, QStringList());
}

QTEST_GUILESS_MAIN(TestAppPortalRequest)
#include "test_app_portal_request.moc"
