// One application per session: the socket's name, the messages, a second
// start reaching the first, and a socket left behind by a crash.
#include "main/instance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using app_main::InstanceMessage;
using app_main::InstanceRequest;

Q_DECLARE_METATYPE(InstanceMessage)
Q_DECLARE_METATYPE(std::optional<InstanceMessage>)

namespace {

// The other end blocks, and the server needs this thread's event loop, so
// the other end runs on a thread of its own while the loop runs here.
void beside_event_loop(const std::function<void()>& work) {
    std::atomic<bool> done = false;
    std::thread other([&] {
        work();
        done = true;
    });
    // Every blocking wait over there has its own time limit.
    while (!done)
        QTest::qWait(10);
    other.join();
}

bool send_from_other_thread(const QString& name, const InstanceMessage& message) {
    bool delivered = false;
    beside_event_loop([&] { delivered = app_main::send_to_running_instance(name, message); });
    return delivered;
}

// What a crashed instance leaves: a socket file that nobody listens on.
bool leave_stale_socket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    if (fd < 0 || bytes.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class TestMainInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void request_of_data();
    void request_of();
    void server_name_data();
    void server_name();
    void decode_data();
    void decode();
    void activation_token_data();
    void activation_token();
    void second_start_hands_over_data();
    void second_start_hands_over();
    void nobody_listening();
    void stale_socket_is_replaced();
    void running_instance_is_not_replaced();
    void garbage_is_refused();

private:
    QString socket_name() const { return dir.filePath(QStringLiteral("t.sock")); }
    QTemporaryDir dir;
};

void TestMainInstance::request_of_data() {
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<InstanceRequest>("request");
    QTest::addRow("plain start shows")
        << QByteArrayList{QByteArray("tarnbeck")} << InstanceRequest::show;
    QTest::addRow("--capture captures")
        << QByteArrayList{QByteArray("tarnbeck"), QByteArray("--capture")}
        << InstanceRequest::capture;
    QTest::addRow("--capture after other arguments")
        << QByteArrayList{QByteArray("tarnbeck"), QByteArray("-platform"), QByteArray("xcb"),
                          QByteArray("--capture")}
        << InstanceRequest::capture;
    QTest::addRow("a program named --capture is no switch")
        << QByteArrayList{QByteArray("--capture")} << InstanceRequest::show;
}

void TestMainInstance::request_of() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(InstanceRequest, request);
    QCOMPARE(app_main::request_of(arguments), request);
}

void TestMainInstance::server_name_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("name");
    const QString runtime = QDir::tempPath();
    QTest::addRow("runtime directory and Wayland display")
        << QStringList{QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                       QStringLiteral("WAYLAND_DISPLAY=wayland-1"), QStringLiteral("DISPLAY=:0")}
        << runtime + QStringLiteral("/tarnbeck-wayland-1.sock");
    QTest::addRow("X display, its colon made harmless")
        << QStringList{QStringLiteral("XDG_RUNTIME_DIR=") + runtime, QStringLiteral("DISPLAY=:12")}
        << runtime + QStringLiteral("/tarnbeck-_12.sock");
    QTest::addRow("a Wayland display given as a path stays in the runtime directory")
        << QStringList{QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                       QStringLiteral("WAYLAND_DISPLAY=/run/x/wayland-0")}
        << runtime + QStringLiteral("/tarnbeck-_run_x_wayland-0.sock");
    QTest::addRow("no runtime directory: the user's name instead")
        << QStringList{QStringLiteral("USER=ann"), QStringLiteral("DISPLAY=:0")}
        << QStringLiteral("tarnbeck-ann-_0");
    QTest::addRow("a runtime directory that does not exist is not used")
        << QStringList{QStringLiteral("XDG_RUNTIME_DIR=/nonexistent/tarnbeck"),
                       QStringLiteral("USER=ann")}
        << QStringLiteral("tarnbeck-ann-none");
}

void TestMainInstance::server_name() {
    QFETCH(QStringList, environment);
    QFETCH(QString, name);
    QProcessEnvironment env;
    for (const QString& entry : environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    QCOMPARE(app_main::instance_server_name(env), name);
}

void TestMainInstance::decode_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<std::optional<InstanceMessage>>("message");
    using Message = std::optional<InstanceMessage>;
    QTest::addRow("show") << QByteArray("show\n") << Message({InstanceRequest::show, {}});
    QTest::addRow("show with a token")
        << QByteArray("show abc_123\n") << Message({InstanceRequest::show, "abc_123"});
    QTest::addRow("capture") << QByteArray("capture\n") << Message({InstanceRequest::capture, {}});
    QTest::addRow("capture takes no token") << QByteArray("capture x\n") << Message();
    QTest::addRow("capture with copy")
        << QByteArray("copy-capture\n") << Message({InstanceRequest::capture, {}, true});
    QTest::addRow("show with copy and a token")
        << QByteArray("copy-show abc_123\n") << Message({InstanceRequest::show, "abc_123", true});
    QTest::addRow("copy alone is no request") << QByteArray("copy-\n") << Message();
    QTest::addRow("a token has no spaces") << QByteArray("show a b\n") << Message();
    QTest::addRow("unknown word") << QByteArray("quit\n") << Message();
    QTest::addRow("empty line") << QByteArray("\n") << Message();
}

void TestMainInstance::decode() {
    QFETCH(QByteArray, line);
    QFETCH(std::optional<InstanceMessage>, message);
    QCOMPARE(app_main::decode_instance_message(line), message);
    if (message)
        QCOMPARE(app_main::encode_instance_message(*message), line);
}

void TestMainInstance::second_start_hands_over_data() {
    QTest::addColumn<InstanceMessage>("message");
    QTest::addRow("a plain second start: show") << InstanceMessage{InstanceRequest::show, {}};
    QTest::addRow("a second start from a launcher brings its token")
        << InstanceMessage{InstanceRequest::show, QStringLiteral("token-42")};
    QTest::addRow("--capture: begin a selection") << InstanceMessage{InstanceRequest::capture, {}};
    QTest::addRow("--capture --copy: that capture's text too")
        << InstanceMessage{InstanceRequest::capture, {}, true};
}

void TestMainInstance::second_start_hands_over() {
    QFETCH(InstanceMessage, message);
    app_main::InstanceServer server;
    QVERIFY(server.listen(socket_name()));
    QSignalSpy received(&server, &app_main::InstanceServer::received);
    QVERIFY(send_from_other_thread(socket_name(), message));
    QVERIFY(received.size() == 1 || received.wait(5000));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.front().front().value<InstanceMessage>(), message);
}

void TestMainInstance::nobody_listening() {
    QVERIFY(!app_main::send_to_running_instance(socket_name(), {}));
    QVERIFY(!QFile::exists(socket_name()));
}

void TestMainInstance::stale_socket_is_replaced() {
    QVERIFY(leave_stale_socket(socket_name()));
    QVERIFY(QFile::exists(socket_name()));
    // The new start finds nobody behind it and becomes the instance.
    QVERIFY(!app_main::send_to_running_instance(socket_name(), {}));
    app_main::InstanceServer server;
    QVERIFY2(server.listen(socket_name()), qPrintable(server.error()));
    QSignalSpy received(&server, &app_main::InstanceServer::received);
    QVERIFY(send_from_other_thread(socket_name(), {InstanceRequest::capture, {}}));
    QVERIFY(received.size() == 1 || received.wait(5000));
}

void TestMainInstance::running_instance_is_not_replaced() {
    app_main::InstanceServer first;
    QVERIFY(first.listen(socket_name()));
    QSignalSpy received(&first, &app_main::InstanceServer::received);
    app_main::InstanceServer second;
    QVERIFY(!second.listen(socket_name()));
    QVERIFY(send_from_other_thread(socket_name(), {InstanceRequest::show, {}}));
    QVERIFY(received.size() == 1 || received.wait(5000));
}

void TestMainInstance::garbage_is_refused() {
    app_main::InstanceServer server;
    QVERIFY(server.listen(socket_name()));
    QSignalSpy received(&server, &app_main::InstanceServer::received);
    QByteArray reply;
    beside_event_loop([&] {
        QLocalSocket socket;
        socket.connectToServer(socket_name());
        if (socket.waitForConnected(2000)) {
            socket.write("format c:\n");
            socket.waitForBytesWritten(2000);
            while (!socket.canReadLine() && socket.waitForReadyRead(2000)) {
            }
            reply = socket.readLine();
        }
    });
    QCOMPARE(reply, QByteArray("error\n"));
    QCOMPARE(received.size(), 0);
}

void TestMainInstance::activation_token_data() {
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("startup");
    QTest::addColumn<QString>("token");
    QTest::addRow("XDG_ACTIVATION_TOKEN") << "abc"
                                          << ""
                                          << "abc";
    QTest::addRow("DESKTOP_STARTUP_ID alone (launchers on older GLib)") << ""
                                                                        << "def"
                                                                        << "def";
    QTest::addRow("both: the xdg-activation one") << "abc"
                                                  << "def"
                                                  << "abc";
    QTest::addRow("neither") << ""
                             << ""
                             << "";
}

void TestMainInstance::activation_token() {
    QFETCH(QString, xdg);
    QFETCH(QString, startup);
    QFETCH(QString, token);
    QProcessEnvironment environment;
    if (!xdg.isEmpty())
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), xdg);
    if (!startup.isEmpty())
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startup);
    QCOMPARE(app_main::activation_token_of(environment), token);
}

QTEST_GUILESS_MAIN(TestMainInstance)
#include "test_main_instance.moc"
