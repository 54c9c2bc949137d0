// The private X server that the end-to-end suites stand on.
#include "test_support.h"

#include <QObject>

// Starts a private Xvfb with one or two screens and runs xdpyinfo in that server's environment, so
// a real client must connect and get an answer. Each row expects the head line of its last screen,
// which for two screens shows that Xinerama reports both.
class TestTestSupport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void xvfb_serves_clients_data();
    void xvfb_serves_clients();
};

void TestTestSupport::xvfb_serves_clients_data() {
    QTest::addColumn<QStringList>("screens");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("one screen") << QStringList{QStringLiteral("1024x768x24")}
                                << QByteArray("head #0: 1024x768");
    QTest::addRow("two screens joined by xinerama")
        << QStringList{QStringLiteral("800x600x24"), QStringLiteral("640x480x24")}
        << QByteArray("head #1: 640x480");
}

void TestTestSupport::xvfb_serves_clients() {
    QFETCH(QStringList, screens);
    QFETCH(QByteArray, expected);
    const QString xdpyinfo = test_support::find_program(QStringLiteral("xdpyinfo"));
    TARNBECK_REQUIRE(!xdpyinfo.isEmpty(), QStringLiteral("xdpyinfo"));
    test_support::XvfbServer server(screens);
    TARNBECK_REQUIRE(server.running(), server.error());
    const auto info = test_support::run(
        xdpyinfo, {QStringLiteral("-ext"), QStringLiteral("XINERAMA")}, server.environment());
    QCOMPARE(info.exit_code, 0);
    // The head line is one of many that xdpyinfo prints, hence a substring match; the whole output
    // becomes the failure message.
    QVERIFY2(info.out.contains(expected), info.out.constData());
}

QTEST_GUILESS_MAIN(TestTestSupport)
#include "test_test_support.moc"
