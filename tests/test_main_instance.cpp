// One application per session: the socket's place, the messages, a second
// start reaching the first, a socket left behind by a crash, things planted
// where the socket goes, a stranger listening, and clients that never speak.
#include "main/instance.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using app_main::InstanceMessage;
using app_main::InstanceRequest;

// Registering the types lets them travel in a QVariant, as the columns of the data tables do and
// as the argument recorded by QSignalSpy does when second_start_hands_over takes the message back
// out with value().
Q_DECLARE_METATYPE(InstanceMessage)
Q_DECLARE_METATYPE(std::optional<InstanceMessage>)

namespace {

// The other end blocks, and the server needs this thread's event loop, so
// the other end runs on a thread of its own while the loop runs here.
void beside_event_loop(const std::function<void()>& work) {
    // Set by the other thread and polled by this one, so it has to be atomic; a plain bool would
    // be a data race and the loop below might never see it change.
    std::atomic<bool> done = false;
    std::thread other([&] {
        work();
        done = true;
    });
    // Every blocking wait over there has its own time limit.
    while (!done)
        QTest::qWait(10);
    // By now the thread has nothing left to do, so this returns almost at once. It also makes
    // whatever work() wrote through its references visible here, which is why callers may read
    // plain variables afterwards.
    other.join();
}

// Gives the answer of send_to_running_instance while the server in this same test goes on handling
// events. Called directly on the server's thread, the send would block the loop that has to answer
// it.
bool send_from_other_thread(const QString& name, const InstanceMessage& message) {
    bool delivered = false;
    beside_event_loop([&] { delivered = app_main::send_to_running_instance(name, message); });
    return delivered;
}

// What a crashed instance leaves: a socket file that nobody listens on.
bool leave_stale_socket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zero-filled, so the path copied in below is followed by a zero byte without one being
    // written.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    if (fd < 0 || bytes.size() >= qsizetype(sizeof address.sun_path))
        return false;
    // The size check above has left at least one byte of sun_path free for the closing zero: with
    // the 108 bytes Linux has there, a path may be 107 bytes long.
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    // bind alone creates the socket file. As listen is never called and the file is not unlinked,
    // closing the descriptor leaves a path that exists but refuses connections.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Descriptors this process has open.
int open_descriptors() {
    // QDir::System is needed because sockets and pipes are not regular files and would otherwise
    // not be counted. Descriptors on folders are left out, so the number is good for comparing
    // before and after, not as an exact total.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The stranger or the crowd (tests/fakes/socket_peer), with what it printed.
class SocketPeer {
public:
    // The first element of command is the program and the rest are its arguments, so the list must
    // not be empty. Errors go straight to the test's own error output, which keeps them out of
    // lines().
    explicit SocketPeer(const QStringList& command) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(command.front(), command.mid(1));
    }
    // Closing the input tells the peer to end by itself; one that does not within 5 s is killed,
    // and the second wait collects it. A test can therefore rely on the peer's connections being
    // gone once the object is destroyed.
    ~SocketPeer() {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    SocketPeer(const SocketPeer&) = delete;
    SocketPeer& operator=(const SocketPeer&) = delete;

    // Takes over the complete lines that have arrived and returns everything printed since the
    // start. A half-received line stays in the process's buffer until its end comes. Nothing is
    // waited for here: new output arrives only while events are processed, as in wait_for.
    QStringList lines() {
        while (process.canReadLine())
            printed.append(QString::fromUtf8(process.readLine()).trimmed());
        return printed;
    }
    // The first line starting with prefix, waiting for it at most 10 s.
    QString wait_for(const QString& prefix) {
        QString found;
        // Not found in time is told by the empty answer.
        [[maybe_unused]] const bool seen = QTest::qWaitFor(
            [&] {
                for (const QString& line : lines())
                    if (line.startsWith(prefix))
                        found = line;
                // A peer that has ended, or never started, will print nothing more, so the wait
                // stops early instead of using up its 10 s. The lines are read before the state is
                // looked at, so output from just before the exit still counts.
                return !found.isEmpty() || process.state() == QProcess::NotRunning;
            },
            10000);
        return found;
    }
    void end_input() { process.closeWriteChannel(); }

private:
    QProcess process;
    // Reading takes a line out of the process for good, so the lines are kept here; wait_for can
    // then find one that an earlier call has already read.
    QStringList printed;
};

// The macro must expand to a string literal, since QStringLiteral builds its string at compile
// time.
const QString SOCKET_PEER = QStringLiteral(TARNBECK_SOCKET_PEER);

// The mode bits of path, without following a link.
mode_t mode_of(const QString& path) {
    struct stat status {};
    // The result holds the file type as well as the permissions. Nothing that exists has a mode of
    // 0, because the type bits are never all zero, so 0 can stand for "nothing there" and two
    // results can simply be compared.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

} // namespace

// Qt Test runs the private slots in the order declared, feeding each from the slot of the same
// name ending in _data. The cases that use socket_name() share one path in one folder, so each
// server has to have cleared its socket away before the next case; nobody_listening even requires
// that no file is there.
class TestMainInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void request_of_data();
    void request_of();
    void server_name_data();
    void server_name();
    void planted_at_the_place_data();
    void planted_at_the_place();
    void unwritable_runtime_folder();
    void stranger_gets_nothing_data();
    void stranger_gets_nothing();
    void idle_clients_are_dropped_data();
    void idle_clients_are_dropped();
    void crowd_of_silent_clients_under_a_low_descriptor_limit();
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
    // Not a slot, so Qt Test does not take it for a test. The short file name helps to keep the
    // path within what a socket address can hold.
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
    // The switch is looked for along the whole list, past arguments meant for others such as
    // "-platform xcb", not just in the first place after the program.
    QTest::addRow("--capture after other arguments")
        << QByteArrayList{QByteArray("tarnbeck"), QByteArray("-platform"), QByteArray("xcb"),
                          QByteArray("--capture")}
        << InstanceRequest::capture;
    // The first element is the program's own name and is not examined: a list holding nothing but
    // "--capture" still means show.
    QTest::addRow("a program named --capture is no switch")
        << QByteArrayList{QByteArray("--capture")} << InstanceRequest::show;
}

void TestMainInstance::request_of() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(InstanceRequest, request);
    QCOMPARE(app_main::request_of(arguments), request);
}

// In each case's own folder: "rt", a runtime folder of ours (0700); "tmp",
// the temporary folder (1777). {rt}, {tmp} and {own} (our folder in tmp)
// stand for them.
void TestMainInstance::server_name_data() {
    // Each entry is written NAME=value and may contain {rt}, which server_name replaces once the
    // folders of that case exist.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("prepare"); // how to spoil the runtime folder, if at all
    QTest::addColumn<QString>("name");
    const QString rt = QStringLiteral("XDG_RUNTIME_DIR={rt}");
    // Both displays are set here, and the Wayland one gives the name.
    QTest::addRow("runtime directory and Wayland display")
        << QStringList{rt, QStringLiteral("WAYLAND_DISPLAY=wayland-1"),
                       QStringLiteral("DISPLAY=:0")}
        << QString() << QStringLiteral("{rt}/tarnbeck-wayland-1.sock");
    // The colon becomes an underscore, so display ":12" gives "tarnbeck-_12.sock".
    QTest::addRow("X display, its colon made harmless")
        << QStringList{rt, QStringLiteral("DISPLAY=:12")} << QString()
        << QStringLiteral("{rt}/tarnbeck-_12.sock");
    // Slashes are replaced as well. Left in, they would make the name point into folders below the
    // runtime directory, and most likely into ones that do not exist.
    QTest::addRow("a Wayland display given as a path stays in the runtime directory")
        << QStringList{rt, QStringLiteral("WAYLAND_DISPLAY=/run/x/wayland-0")} << QString()
        << QStringLiteral("{rt}/tarnbeck-_run_x_wayland-0.sock");
    // 130 characters alone are more than the 108 bytes Linux has for a socket path. The name
    // instead holds "h" and the first 16 hex digits of the display name's SHA-256, so the file
    // name is 31 characters long however long the display name was.
    QTest::addRow("a display name of 130 characters is hashed into a short name")
        << QStringList{rt, QStringLiteral("WAYLAND_DISPLAY=") + QString(130, u'w')} << QString()
        << QStringLiteral("{rt}/tarnbeck-h%1.sock")
               .arg(QString::fromLatin1(
                   QCryptographicHash::hash(QByteArray(130, 'w'), QCryptographicHash::Sha256)
                       .toHex()
                       .left(16)));
    QTest::addRow("no runtime directory: our own folder in the temporary one")
        << QStringList{QStringLiteral("DISPLAY=:0")} << QString()
        << QStringLiteral("{own}/tarnbeck-_0.sock");
    QTest::addRow("a runtime directory that does not exist: our own folder")
        << QStringList{QStringLiteral("XDG_RUNTIME_DIR={rt}/gone"), QStringLiteral("DISPLAY=:0")}
        << QString() << QStringLiteral("{own}/tarnbeck-_0.sock");
    QTest::addRow("a runtime directory open to others: our own folder")
        << QStringList{rt, QStringLiteral("DISPLAY=:0")} << QStringLiteral("open")
        << QStringLiteral("{own}/tarnbeck-_0.sock");
    // The link leads back to {rt} itself, which is ours and has mode 0700, so the answer must come
    // from looking at the link and not at what it leads to.
    QTest::addRow("a runtime directory that is a link: our own folder")
        << QStringList{QStringLiteral("XDG_RUNTIME_DIR={rt}/link"), QStringLiteral("DISPLAY=:0")}
        << QStringLiteral("link") << QStringLiteral("{own}/tarnbeck-_0.sock");
    // The folder does exist, but 100 characters for its name, 16 for "tarnbeck-_0.sock" and two
    // slashes make 118, over the limit even before the path of {rt} is added.
    QTest::addRow("a runtime directory too deep for a socket: our own folder")
        << QStringList{QStringLiteral("XDG_RUNTIME_DIR={rt}/") + QString(100, u'd'),
                       QStringLiteral("DISPLAY=:0")}
        << QStringLiteral("deep") << QStringLiteral("{own}/tarnbeck-_0.sock");
    // One row for each kind of thing that is not a socket. The part after "socket-" selects what
    // server_name puts at the path that DISPLAY=:0 would otherwise get.
    for (const char* planted : {"folder", "file", "fifo", "link"})
        QTest::addRow("a %s at the socket's path: our own folder, the %s left alone", planted,
                      planted)
            << QStringList{rt, QStringLiteral("DISPLAY=:0")}
            << QStringLiteral("socket-") + QLatin1String(planted)
            << QStringLiteral("{own}/tarnbeck-_0.sock");
}

void TestMainInstance::server_name() {
    QFETCH(QStringList, environment);
    QFETCH(QString, prepare);
    QFETCH(QString, name);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString rt = root.filePath(QStringLiteral("rt"));
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    // What {own} stands for. The user id is part of the name, so users sharing one temporary
    // folder do not claim the same place.
    const QString own = tmp + QStringLiteral("/tarnbeck-%1").arg(::getuid());
    QVERIFY(QDir().mkdir(rt) && QDir().mkdir(tmp));
    // The mode given to a new folder is cut down by the umask, while chmod sets exactly what is
    // asked for; the cases depend on these two modes being exact.
    QVERIFY(::chmod(QFile::encodeName(rt).constData(), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(tmp).constData(), 01777) == 0);
    // The socket path that {rt} would give for DISPLAY=:0, which the socket- cases occupy in
    // advance.
    const QString in_the_way = rt + QStringLiteral("/tarnbeck-_0.sock");
    if (prepare == QLatin1String("open"))
        QVERIFY(::chmod(QFile::encodeName(rt).constData(), 0777) == 0);
    else if (prepare == QLatin1String("link"))
        QVERIFY(QFile::link(rt, rt + QStringLiteral("/link")));
    else if (prepare == QLatin1String("deep"))
        QVERIFY(QDir().mkdir(rt + u'/' + QString(100, u'd')));
    else if (prepare == QLatin1String("socket-folder"))
        QVERIFY(QDir().mkdir(in_the_way));
    else if (prepare == QLatin1String("socket-file"))
        QVERIFY(test_support::write_raw_named_file(rt, "tarnbeck-_0.sock", "mine"));
    else if (prepare == QLatin1String("socket-fifo"))
        QCOMPARE(test_support::make_fifo(in_the_way), QString());
    else if (prepare == QLatin1String("socket-link"))
        QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere.sock")), in_the_way));
    // Taken after the preparation and before the call under test. Where nothing was planted it is
    // 0, and the later comparison then shows that choosing a name created nothing at this path.
    const mode_t in_the_way_was = mode_of(in_the_way);

    // Starts out empty, so the session in which the tests run cannot lend its own runtime
    // directory or display to a case.
    QProcessEnvironment env;
    env.insert(QStringLiteral("TMPDIR"), tmp);
    for (QString entry : environment) {
        entry.replace(QLatin1String("{rt}"), rt);
        // Splits at the first equals sign only: "DISPLAY=:12" gives the name "DISPLAY" and the
        // value ":12", and a further equals sign would stay in the value.
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    }
    name.replace(QLatin1String("{rt}"), rt).replace(QLatin1String("{own}"), own);
    QString problem;
    const QString chosen = app_main::instance_server_name(env, &problem);
    QCOMPARE(chosen, name);
    // Strictly smaller, because the path needs a closing zero byte within sun_path.
    QVERIFY(QFile::encodeName(chosen).size() < qsizetype(sizeof(sockaddr_un::sun_path)));
    // The test never creates this folder, so finding it here with exactly mode 0700 shows that
    // choosing the name also made the folder, closed to others.
    if (chosen.startsWith(own))
        QCOMPARE(mode_of(own), mode_t(S_IFDIR | 0700));
    // What was in the way is still there, as it was.
    QCOMPARE(mode_of(in_the_way), in_the_way_was);
    // The planted link points to this missing file. Had anything been opened or created through
    // the link, the file would now exist.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("elsewhere.sock"))));

    // And a second start finds the first there.
    app_main::InstanceServer server;
    QVERIFY2(server.listen(chosen), qPrintable(server.error()));
    QSignalSpy received(&server, &app_main::InstanceServer::received);
    // The name is worked out afresh, as a second start would do it. It must come out the same
    // although a socket now exists at that path, or the two starts would miss each other.
    QVERIFY(send_from_other_thread(app_main::instance_server_name(env), {}));
    // The signal may already have come while the send kept the event loop running. wait() only
    // reports a new one, so without looking at the size first it would time out in that case.
    QVERIFY(received.size() == 1 || received.wait(5000));
}

// Without a runtime directory, what is found at our folder's name in the
// temporary folder is never followed, removed or used.
void TestMainInstance::planted_at_the_place_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("problem");
    QTest::addRow("a link to a folder of ours")
        << QStringLiteral("link") << QStringLiteral("is a link");
    QTest::addRow("a file") << QStringLiteral("file") << QStringLiteral("is no folder");
    QTest::addRow("a FIFO") << QStringLiteral("fifo") << QStringLiteral("is no folder");
    QTest::addRow("a folder of ours open to others")
        << QStringLiteral("open") << QStringLiteral("is open to other users");
    QTest::addRow("another user's folder")
        << QStringLiteral("stranger") << QStringLiteral("belongs to another user");
}

void TestMainInstance::planted_at_the_place() {
    QFETCH(QString, planted);
    QFETCH(QString, problem);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString own = tmp.filePath(QStringLiteral("tarnbeck-%1").arg(::getuid()));
    // In the link row this is a folder that could be used if it were reached directly: ours, with
    // mode 0700. It must still be empty at the end, which shows that the link was not followed.
    const QString target = tmp.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkdir(target));
    if (planted == QLatin1String("link")) {
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0700) == 0);
        QVERIFY(QFile::link(target, own));
    } else if (planted == QLatin1String("file")) {
        QVERIFY(test_support::write_raw_named_file(
            tmp.path(), QFile::encodeName(QFileInfo(own).fileName()), "a file"));
    } else if (planted == QLatin1String("fifo")) {
        QCOMPARE(test_support::make_fifo(own), QString());
    } else if (planted == QLatin1String("open")) {
        QVERIFY(QDir().mkdir(own));
        QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
    } else if (planted == QLatin1String("stranger")) {
        // Giving a folder to another user takes privileges an ordinary test run lacks, so the row
        // is skipped with the reason when that cannot be done.
        if (const QString why = test_support::other_user_unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(QDir().mkdir(own));
        // The mode is just what we would want, which leaves the owner as the one thing to object
        // to.
        QVERIFY(::chmod(QFile::encodeName(own).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(own).constData(), 65534, 65534) == 0);
    }
    const mode_t was = mode_of(own);
    QProcessEnvironment env;
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    QString why;
    // With no runtime directory in the environment and our folder's place taken, there is nowhere
    // left to go: the name comes back empty and the reason is put into why.
    QCOMPARE(app_main::instance_server_name(env, &why), QString());
    QVERIFY2(why.contains(problem), qPrintable(why));
    // The folder is not repaired either: one found with mode 0777 still has it afterwards.
    QCOMPARE(mode_of(own), was);
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Root may write anywhere, so the case runs as another user there.
void TestMainInstance::unwritable_runtime_folder() {
    // Permission bits do not hold root back, so a folder without write permission would be no
    // obstacle. Under root the program therefore starts a copy of itself as another user, and that
    // run, no longer root, goes past this block.
    if (::geteuid() == 0) {
        if (const QString why = test_support::other_user_unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir bin;
        const QString copy =
            test_support::runnable_copy(QCoreApplication::applicationFilePath(), bin.path());
        QVERIFY(!copy.isEmpty());
        // Qt Test takes the name of a test function as an argument, so the copy runs this case
        // alone.
        const QStringList command =
            test_support::as_other_user(copy, {QStringLiteral("unwritable_runtime_folder")});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The copy creates its own temporary folders where TMPDIR says, and the value inherited
        // from root might name a place the other user cannot write to.
        env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        const auto result = test_support::run(command.front(), command.mid(1), env);
        QVERIFY2(result.finished && result.exit_code == 0, result.out.constData());
        return;
    }
    QTemporaryDir root;
    const QString rt = root.filePath(QStringLiteral("rt"));
    QVERIFY(QDir().mkdir(rt));
    // Ours and closed to others, but we may only read and enter it, so no socket file could be
    // created inside. The name must therefore come from the folder under TMPDIR.
    QVERIFY(::chmod(QFile::encodeName(rt).constData(), 0500) == 0);
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), rt);
    env.insert(QStringLiteral("TMPDIR"), root.path());
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    const QString chosen = app_main::instance_server_name(env);
    QCOMPARE(chosen, root.filePath(QStringLiteral("tarnbeck-%1/tarnbeck-_0.sock").arg(::getuid())));
    app_main::InstanceServer server;
    QVERIFY2(server.listen(chosen), qPrintable(server.error()));
    QSignalSpy received(&server, &app_main::InstanceServer::received);
    QVERIFY(send_from_other_thread(app_main::instance_server_name(env), {}));
    QVERIFY(received.size() == 1 || received.wait(5000));
    QVERIFY(::chmod(QFile::encodeName(rt).constData(), 0700) == 0);
}

void TestMainInstance::decode_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<std::optional<InstanceMessage>>("message");
    using Message = std::optional<InstanceMessage>;
    QTest::addRow("show") << QByteArray("show\n") << Message({InstanceRequest::show, {}});
    QTest::addRow("show with a token")
        << QByteArray("show abc_123\n") << Message({InstanceRequest::show, "abc_123"});
    QTest::addRow("capture") << QByteArray("capture\n") << Message({InstanceRequest::capture, {}});
    // An empty optional is the expected answer for a line that is refused. Only show may bring a
    // token; after capture, a second word makes the whole line invalid instead of being ignored.
    QTest::addRow("capture takes no token") << QByteArray("capture x\n") << Message();
    // The prefix "copy-" turns on the third field of the message and goes with either word.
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
    // Accepted lines must also come out of the encoder byte for byte, newline included, so the two
    // functions cannot drift apart unnoticed.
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
    // Checked separately because the line above is also content with more than one signal; a
    // request must not be reported twice.
    QCOMPARE(received.size(), 1);
    // The first front() is the first signal recorded, the second its first argument. Comparing
    // whole messages covers the token and the copy setting along with the request.
    QCOMPARE(received.front().front().value<InstanceMessage>(), message);
}

void TestMainInstance::nobody_listening() {
    // Safe to call on this thread, since no server here is waiting for the event loop. The attempt
    // must fail and must not leave a socket file behind, which the next line checks.
    QVERIFY(!app_main::send_to_running_instance(socket_name(), {}));
    QVERIFY(!QFile::exists(socket_name()));
}

void TestMainInstance::stale_socket_is_replaced() {
    QVERIFY(leave_stale_socket(socket_name()));
    QVERIFY(QFile::exists(socket_name()));
    // The new start finds nobody behind it and becomes the instance.
    QVERIFY(!app_main::send_to_running_instance(socket_name(), {}));
    app_main::InstanceServer server;
    // Binding to a path that already exists fails, so listen() has to clear the dead file out of
    // the way to succeed here.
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
    // The refusal alone is not enough. The send that follows goes by path, so it would fail if the
    // second server had removed or replaced the first one's socket file while trying.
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
        // A bare socket is used because the normal sending function takes a message and could not
        // produce a line like this one.
        QLocalSocket socket;
        socket.connectToServer(socket_name());
        if (socket.waitForConnected(2000)) {
            socket.write("format c:\n");
            socket.waitForBytesWritten(2000);
            // The reply may arrive in pieces, so reading goes on until a whole line is there or 2
            // s pass without new data. If nothing comes, reply stays empty and the comparison
            // below fails.
            while (!socket.canReadLine() && socket.waitForReadyRead(2000)) {
            }
            reply = socket.readLine();
        }
    });
    QCOMPARE(reply, QByteArray("error\n"));
    QCOMPARE(received.size(), 0);
}

// A stranger (another user) listening where we might look never hears from
// us: not at the old shared name, not in a folder of its own at our folder's
// name, and not even at our exact name in a folder open to all.
void TestMainInstance::stranger_gets_nothing_data() {
    QTest::addColumn<QString>("where");
    QTest::addRow("at our name in a folder open to all") << QStringLiteral("open-folder");
    QTest::addRow("at the old name in the temporary folder") << QStringLiteral("old-name");
    QTest::addRow("in a folder of its own at our folder's name") << QStringLiteral("own-folder");
}

void TestMainInstance::stranger_gets_nothing() {
    QFETCH(QString, where);
    if (const QString why = test_support::other_user_unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir tmp;
    // QTemporaryDir creates folders that only their owner can enter. The stranger must be able to
    // put its socket here, so the folder is opened the way a shared temporary folder is.
    QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 01777) == 0);
    QTemporaryDir bin;
    const QString peer = test_support::runnable_copy(SOCKET_PEER, bin.path());
    QVERIFY(!peer.isEmpty());
    QProcessEnvironment env;
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    // Together with DISPLAY this matches "tarnbeck-root-_0", the name on which the stranger
    // listens in the old-name row.
    env.insert(QStringLiteral("USER"), QStringLiteral("root"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    const QString own = tmp.filePath(QStringLiteral("tarnbeck-%1").arg(::getuid()));
    QString stranger_socket = tmp.filePath(QStringLiteral("tarnbeck-_0.sock"));
    if (where == QLatin1String("old-name")) {
        stranger_socket = tmp.filePath(QStringLiteral("tarnbeck-root-_0"));
    } else if (where == QLatin1String("own-folder")) {
        // The stranger runs mkdir itself, so the folder belongs to it from the start, with mode
        // 0700.
        const QStringList mkdir = test_support::as_other_user(
            QStringLiteral("/bin/mkdir"), {QStringLiteral("-m"), QStringLiteral("0700"), own});
        QCOMPARE(test_support::run(mkdir.front(), mkdir.mid(1)).exit_code, 0);
        stranger_socket = own + QStringLiteral("/tarnbeck-_0.sock");
    }
    // Declared after both temporary folders and so destroyed before them: the process is stopped
    // before its program and its socket are deleted.
    SocketPeer stranger(
        test_support::as_other_user(peer, {QStringLiteral("listen"), stranger_socket}));
    // Without this wait, a send could fail just because nobody was listening yet, and the test
    // would prove nothing.
    QCOMPARE(stranger.wait_for(QStringLiteral("ready")), QStringLiteral("ready"));

    const InstanceMessage secret{InstanceRequest::show, QStringLiteral("token-for-us-only")};
    QString problem;
    // In the open-folder row the stranger's path is handed over directly, bypassing the choice of
    // a name. There the sending side itself has to notice who is listening and keep the token
    // back.
    const QString name = where == QLatin1String("open-folder")
                             ? stranger_socket
                             : app_main::instance_server_name(env, &problem);
    QVERIFY(!send_from_other_thread(name, secret));
    if (where == QLatin1String("own-folder")) {
        QCOMPARE(name, QString());
        QVERIFY2(problem.contains(QLatin1String("belongs to another user")), qPrintable(problem));
    } else if (where == QLatin1String("old-name")) {
        QCOMPARE(name, own + QStringLiteral("/tarnbeck-_0.sock"));
    }
    // A line of ours straight to the stranger: once it has that, it would
    // have had anything sent before.
    beside_event_loop([&] {
        // Plain system calls, because send_to_running_instance is expected to refuse this
        // listener. If the connection fails, no marker arrives and the next check reports it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(stranger_socket);
        std::copy(path.begin(), path.end(), address.sun_path);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            [[maybe_unused]]
            const auto sent = ::write(fd, "marker\n", 7);
        ::close(fd);
    });
    QCOMPARE(stranger.wait_for(QStringLiteral("got marker")), QStringLiteral("got marker"));
    // lines() returns everything the stranger has printed since it started, so a token received at
    // any earlier point would show up here as a second "got" line.
    const QStringList heard = stranger.lines().filter(QStringLiteral("got "));
    QCOMPARE(heard, QStringList{QStringLiteral("got marker")});
}

void TestMainInstance::idle_clients_are_dropped_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addRow("a client that says nothing") << QByteArray();
    // The beginning of "capture" without the newline that ends a request, so the server can
    // neither answer it nor call it wrong.
    QTest::addRow("a client that sends half a request") << QByteArray("capt");
}

void TestMainInstance::idle_clients_are_dropped() {
    QFETCH(QByteArray, sent);
    app_main::InstanceServer server;
    QVERIFY(server.listen(socket_name()));
    bool dropped = false;
    beside_event_loop([&] {
        QLocalSocket socket;
        socket.connectToServer(socket_name());
        if (!socket.waitForConnected(2000))
            return;
        socket.write(sent);
        socket.waitForBytesWritten(2000);
        // The state is looked at first because waitForDisconnected() returns false for a socket
        // that is already disconnected, and a quick drop would then count as none. The server's
        // own time limit has to be shorter than the 10 s allowed here.
        dropped =
            socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(10000);
    });
    QVERIFY(dropped);
}

// 200 clients that connect and never send, under a descriptor limit that
// they would exhaust: the instance keeps a few at a time, stays up, and
// serves a real request once they are gone.
void TestMainInstance::crowd_of_silent_clients_under_a_low_descriptor_limit() {
    app_main::InstanceServer server;
    QVERIFY(server.listen(socket_name()));
    QSignalSpy received(&server, &app_main::InstanceServer::received);
    // Counted after the server has begun to listen, so its own socket is already part of the
    // number and the later comparisons see only what is added.
    const int before = open_descriptors();
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit lowered = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
    // privileges. The crowd started below inherits the limit and may therefore manage fewer than
    // 200 connections.
    lowered.rlim_cur = rlim_t(before + 64);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    // Restores the limit even when a failing check leaves the function early; the cases after this
    // one would otherwise run short of descriptors.
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    {
        SocketPeer crowd(
            {SOCKET_PEER, QStringLiteral("crowd"), socket_name(), QStringLiteral("200")});
        const QString connected = crowd.wait_for(QStringLiteral("connected "));
        // The peer prints "connected" and a number. More than 32 clients are needed, or the server
        // would never be pushed to its bound and the check further down would pass for no reason.
        QVERIFY2(connected.section(u' ', 1).toInt() > 32, qPrintable(connected));
        // Once the server holds its fill, it holds no more than that.
        [[maybe_unused]] const bool full =
            QTest::qWaitFor([&] { return open_descriptors() >= before + 32; }, 5000);
        // With 20 descriptors open before, the wait above ends at 52, and here at most 60 are
        // accepted while the limit lies at 84. The pipes to the crowd process are in the count
        // too. The wait's own result is not tested, since it only gives the server time to take
        // too many.
        QVERIFY2(open_descriptors() <= before + 40,
                 qPrintable(QString::number(open_descriptors())));
    }
    // The block above has ended, and with it the crowd process, so this request meets a server
    // whose silent clients have gone away.
    QVERIFY(send_from_other_thread(socket_name(), {InstanceRequest::capture, {}}));
    QVERIFY(received.size() == 1 || received.wait(5000));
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
    // When both are set, the second variable is ignored rather than joined to the first or
    // preferred to it.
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
    // An empty column means that the variable is not set at all, so the last row tests a missing
    // variable and not an empty one.
    if (!xdg.isEmpty())
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), xdg);
    if (!startup.isEmpty())
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startup);
    QCOMPARE(app_main::activation_token_of(environment), token);
}

// Creates a QCoreApplication, which is enough for the event loop and the local sockets, so no
// display is needed. The class is defined in a source file, hence the moc output included below.
QTEST_GUILESS_MAIN(TestMainInstance)
#include "test_main_instance.moc"
