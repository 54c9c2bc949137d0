// Telling a Wayland desktop from an X11 one.
#include "app/session.h"

#include <QTest>

// Checks a decision made from two arguments, the Qt platform name and an environment. Each row
// supplies both, so the desktop the tests run on does not sway the result.
class TestAppSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void is_wayland_session_data();
    void is_wayland_session();
};

// Column names and types must match the QFETCH lines in the test function.
void TestAppSession::is_wayland_session_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("wayland");

    const QStringList nothing;
    const QStringList wayland_display{QStringLiteral("WAYLAND_DISPLAY=wayland-1")};
    const QStringList session_type{QStringLiteral("XDG_SESSION_TYPE=wayland")};
    const QStringList x11_session{QStringLiteral("XDG_SESSION_TYPE=x11"),
                                  QStringLiteral("DISPLAY=:0")};
    QTest::addRow("Qt on wayland") << QStringLiteral("wayland") << nothing << true;
    QTest::addRow("Qt on wayland-egl") << QStringLiteral("wayland-egl") << nothing << true;
    // This row and the next set one variable each, so either must be enough by itself.
    QTest::addRow("xcb beside a Wayland display is XWayland")
        << QStringLiteral("xcb") << wayland_display << true;
    QTest::addRow("xcb in a session marked wayland is XWayland")
        << QStringLiteral("xcb") << session_type << true;
    QTest::addRow("xcb on a real X11 session") << QStringLiteral("xcb") << x11_session << false;
    // A variable that is set but empty must count as no Wayland display.
    QTest::addRow("xcb with an empty WAYLAND_DISPLAY")
        << QStringLiteral("xcb") << QStringList{QStringLiteral("WAYLAND_DISPLAY=")} << false;
    QTest::addRow("offscreen never, whatever the environment")
        << QStringLiteral("offscreen") << wayland_display << false;
    // The platform outweighs the session type here.
    QTest::addRow("windows") << QStringLiteral("windows") << session_type << false;
}

void TestAppSession::is_wayland_session() {
    QFETCH(QString, platform);
    QFETCH(QStringList, environment);
    QFETCH(bool, wayland);
    // Starts empty, not as a copy of the system's environment.
    QProcessEnvironment env;
    // "WAYLAND_DISPLAY=" gives the name with an empty value; the value runs to the end of the
    // entry, so further equals signs stay in it.
    for (const QString& entry : environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    QCOMPARE(app_session::is_wayland_session(platform, env), wayland);
}

QTEST_GUILESS_MAIN(TestAppSession)
#include "test_app_session.moc"
