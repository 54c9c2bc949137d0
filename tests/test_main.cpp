// Start-up's self-test hook and the self-test itself: its pieces as tables,
// then the real program end to end.
#include "main/command_line.h"
#include "main/main_p.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// This text holds line feeds, single quotes and the apostrophe in "it's", but no double quote.
// That mix makes error_representation pick double quotes around it and write the line feeds as \n,
// which the test spells out in full.
const QString NOT_FOUND_MESSAGE = QStringLiteral(
    "Tesseract OCR was not found on this computer.\n\nWindows: install it from "
    "https://example.org/tesseract and make sure it's on PATH.\nmacOS: run 'brew install "
    "tesseract' in Terminal.\n\nIf it's installed somewhere non-standard, set the TESSERACT_CMD "
    "environment variable to the full path of the tesseract executable.");

// What one run of the program left behind. The exit code means something only when finished is
// true, so the tests check finished first and show err when it is not.
struct AppRun {
    int exit_code = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
    // Splitting keeps empty pieces. A result of three lines followed by the extra line break,
    // "a\nb\nc\n\n", gives five pieces, the last two empty, which is the size 5 several tests ask
    // for.
    QList<QByteArray> lines() const { return out.split('\n'); }
};

// Starts the built program, blocks until it ends and then collects both streams. The process is a
// local object, so a run that outlasts the wait is killed when QProcess is destroyed on return,
// and finished stays false.
AppRun run_app(const QString& cwd, const QStringList& args, const QProcessEnvironment& env) {
    QProcess process;
    process.setWorkingDirectory(cwd);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TARNBECK_APP_PATH), args);
    AppRun run;
    // Waits up to 120 s. The result is also false when the program could not be started at all.
    run.finished = process.waitForFinished(120000);
    // A program ended by a signal, as Qt's abort does, is reported as -1, so it cannot be mistaken
    // for one of the program's own statuses 0 to 3 that the tests compare with.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Recognition by the fake Tesseract, which answers with the given text.
QProcessEnvironment fake_tesseract(const QString& text) {
    // The rest of the environment is the caller's own; two variables are added. The script stands
    // in for the tesseract executable and takes its answer from the second variable, so a test
    // decides what is "recognized".
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSERACT_CMD", QStringLiteral(TARNBECK_FAKES_DIR "/selftest_tesseract.sh"));
    env.insert("SELFTEST_TESSERACT_TEXT", text);
    return env;
}

// No Tesseract anywhere: nothing named, nothing on the search path.
QProcessEnvironment without_tesseract(const QString& empty_dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both steps are needed: TESSERACT_CMD names the executable directly, and PATH is where it
    // would be searched for otherwise. The caller owns the empty folder and must keep it until the
    // run has ended.
    env.remove("TESSERACT_CMD");
    env.insert("PATH", empty_dir);
    return env;
}

const QString SENTENCE = QStringLiteral("The quick brown fox jumps over 42 lazy dogs.");
// The bytes a result file holds after a pass on SENTENCE. Standard output carries the same bytes
// and one more line feed, so tests compare it with PASSING_RESULT + '\n'.
const QByteArray PASSING_RESULT =
    "PASS\nrecognized: 'The quick brown fox jumps over 42 lazy dogs.'\n"
    "spellcheck: PASS (correction: 'because')\n";

// A Unix socket file: one that takes connections (the kernel queues them,
// nobody accepts), or one whose server has gone.
class SocketFile {
public:
    // Binds and listens first and decides afterwards whether to keep the server. When a step
    // fails, bound stays false and the constructor simply returns, so the tests check made()
    // before they use the path.
    SocketFile(const QString& path, bool listening)
        : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // Zeroing the whole address also supplies the null byte that ends the path copied in
        // below.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        // The comparison is >= rather than > to leave room for that ending null. With a sun_path
        // of 108 bytes, as on Linux, a path of 107 bytes fits and one of 108 is refused before the
        // copy could fill the array.
        if (fd < 0 || std::size_t(bytes.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
        // Once listen succeeds the kernel completes connections on its own, up to the queue's
        // length, so a probe can connect although this process never calls accept.
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, 4) == 0;
        // Closing the descriptor does not remove the socket's file. What remains is a path that
        // exists but refuses connections, just as after a server that has gone.
        if (!listening) {
            ::close(fd);
            // Without this the destructor would close the same number a second time, and by then
            // it could belong to another open file.
            fd = -1;
        }
    }
    // Closes the descriptor but leaves the file in place. The tests declare the temporary folder
    // before the sockets, so it is destroyed after them and takes the files along.
    ~SocketFile() {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;
    // Tells whether bind and listen succeeded, not whether anything listens now: a stale socket is
    // made too, though its descriptor is already closed.
    bool made() const { return bound; }

private:
    int fd;
    bool bound = false;
};

// An X display that takes connections and never answers them, as an
// Xwayland stuck in its own start-up does: a listening socket, with nobody
// accepting, at the abstract name libxcb tries first for ":N" on Linux
// (libxcb 1.15 takes no socket path in DISPLAY, so no file in a folder of
// our own would do). N is the first free number of a high range; the name
// goes with the socket.
class SilentXDisplay {
public:
    // Tries display numbers until one can be bound. The process id picks the start: id 12345 gives
    // 6345, then 6352, 6359 and so on below 8000. Processes whose ids differ modulo 1000 start at
    // different numbers, and even the highest start, 6999, leaves 143 numbers to try.
    SilentXDisplay() {
        for (int n = 6000 + int(::getpid() % 1000); n < 8000 && fd < 0; n += 7) {
            const int candidate = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(n);
            // The name is copied in from the second byte. The first stays zero, which is what
            // marks a Linux socket name as abstract, with no file behind it.
            std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
            // The length of an abstract name is part of the name, so it must end at the last
            // character; passing sizeof address would bind a name padded with zeros that no X
            // client looks for. "/tmp/.X11-unix/X6345" has 20 bytes, which gives 2 + 1 + 20 = 23
            // with Linux's two-byte family field.
            const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            // A number already in use makes bind fail; that socket is closed and the loop goes on.
            // Setting fd on success is what ends the loop, so one socket at most is kept.
            if (candidate >= 0 &&
                ::bind(candidate, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
                ::listen(candidate, 8) == 0) {
                fd = candidate;
                number = n;
            } else if (candidate >= 0) {
                ::close(candidate);
            }
        }
    }
    ~SilentXDisplay() {
        if (fd >= 0)
            ::close(fd);
    }
    SilentXDisplay(const SilentXDisplay&) = delete;
    SilentXDisplay& operator=(const SilentXDisplay&) = delete;
    bool made() const { return fd >= 0; }
    // Gives a string such as ":6345". If no number could be bound it would be ":-1", so made() has
    // to be checked first.
    QString display() const { return u':' + QString::number(number); }

private:
    int fd = -1;
    int number = -1;
};

// What the probes get for an X server that may never answer: long enough
// for a real one on a busy machine, short enough for a table of them.
constexpr std::chrono::milliseconds PROBE_TIME{2000};

// The table's variables as an environment: {x} a running X server's
// display, {silent} one that never answers, {runtime} the folder, {socket}
// the full path of its live Wayland socket.
QProcessEnvironment environment_of(const QStringList& variables, const QString& runtime,
                                   const QString& x, const QString& silent) {
    // Starts empty instead of from the system's environment, so the display, platform or runtime
    // folder of the desktop running the tests cannot change what a row asks.
    QProcessEnvironment env;
    // Taken by value because replace() works in place and the table's own strings must stay as
    // they are.
    for (QString variable : variables) {
        variable.replace(QStringLiteral("{runtime}"), runtime)
            .replace(QStringLiteral("{socket}"), runtime + QStringLiteral("/wayland-live"))
            .replace(QStringLiteral("{x}"), x)
            .replace(QStringLiteral("{silent}"), silent);
        // Splits at the first equals sign and keeps later ones in the value. "DISPLAY=:9999"
        // becomes DISPLAY and ":9999", while "DISPLAY=" becomes a variable that is set but empty,
        // which is a case of its own in the table.
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    }
    return env;
}

// A file that is missing or cannot be opened reads as empty. Comparing the result with a non-empty
// text therefore also proves that the file is there.
QByteArray file_contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test calls a slot once for every row that its "_data" partner adds. A failed QVERIFY or
// QCOMPARE returns from the slot at once, so what must be undone in any case, such as temporary
// folders and sockets, is left to destructors.
class TestMain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the command line asks for; the hotkey as given ("-" for none).
    void command_line_data() {
        // The order of the columns is the order of the << values in every row below, and their
        // types must match the QFETCH lines of the test. A new column needs a value in each row.
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QString>("asks"); // h help, v version, c capture, y copy
        QTest::addColumn<QString>("hotkey");
        QTest::addColumn<QString>("error");
        QTest::addRow("nothing") << QByteArrayList{"tarnbeck"} << ""
                                 << "-"
                                 << "";
        QTest::addRow("capture and copy")
            << QByteArrayList{"tarnbeck", "--capture", "--copy"} << "cy"
            << "-"
            << "";
        QTest::addRow("help") << QByteArrayList{"tarnbeck", "--help"} << "h"
                              << "-"
                              << "";
        QTest::addRow("short help") << QByteArrayList{"tarnbeck", "-h"} << "h"
                                    << "-"
                                    << "";
        QTest::addRow("version") << QByteArrayList{"tarnbeck", "--version"} << "v"
                                 << "-"
                                 << "";
        QTest::addRow("hotkey as the next argument")
            << QByteArrayList{"tarnbeck", "--hotkey", "Ctrl+Alt+T"} << ""
            << "Ctrl+Alt+T"
            << "";
        QTest::addRow("hotkey after an equals sign")
            << QByteArrayList{"tarnbeck", "--hotkey=Ctrl+Alt+T", "--capture"} << "c"
            << "Ctrl+Alt+T"
            << "";
        // The parser passes the text on without judging it, so there is no error here. Whether it
        // can serve as a key is decided later, as bind_shortcut_key shows with status 2.
        QTest::addRow("hotkey not yet read as keys")
            << QByteArrayList{"tarnbeck", "--hotkey", "nonsense"} << ""
            << "nonsense"
            << "";
        QTest::addRow("hotkey without its combination")
            << QByteArrayList{"tarnbeck", "--hotkey"} << ""
            << "-"
            << "--hotkey needs a key combination, such as Ctrl+Alt+T";
        // "-platform" takes the next argument as its value, while "-reverse" takes none. If the
        // parser lost count of that, it would report "xcb" as an unexpected argument or swallow
        // "--capture".
        QTest::addRow("Qt's options are Qt's")
            << QByteArrayList{"tarnbeck",       "-platform", "xcb",
                              "--style=fusion", "-reverse",  "--capture"}
            << "c"
            << "-"
            << "";
        QTest::addRow("an unknown option") << QByteArrayList{"tarnbeck", "--bogus"} << ""
                                           << "-"
                                           << "unknown option: --bogus";
        // Parsing goes on after an error: "--help" is still noted, but the error keeps the first
        // culprit and "--bogus" does not replace it. Help and an error can thus both be set, and
        // the caller must choose between them.
        QTest::addRow("the first unknown option is named")
            << QByteArrayList{"tarnbeck", "-x", "--help", "--bogus"} << "h"
            << "-"
            << "unknown option: -x";
        QTest::addRow("a word without dashes") << QByteArrayList{"tarnbeck", "capture"} << ""
                                               << "-"
                                               << "unexpected argument: capture";
        // The argument after "--selftest" is a file name whatever it looks like, so "--bogus" is
        // not checked as an option. selftest_output_path reads the same argument as the path.
        QTest::addRow("the self-test's path is no option")
            << QByteArrayList{"tarnbeck", "--selftest", "--bogus"} << ""
            << "-"
            << "";
        QTest::addRow("a value for Qt is no argument of ours")
            << QByteArrayList{"tarnbeck", "-style", "--bogus"} << ""
            << "-"
            << "";
    }
    void command_line() {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QString, asks);
        QFETCH(QString, hotkey);
        QFETCH(QString, error);
        const app_main::CommandLine line = app_main::parse_command_line(arguments);
        QCOMPARE(line.help, asks.contains(u'h'));
        QCOMPARE(line.version, asks.contains(u'v'));
        QCOMPARE(line.capture, asks.contains(u'c'));
        QCOMPARE(line.copy, asks.contains(u'y'));
        // "-" in the table means that no hotkey was given at all, which keeps that case apart from
        // a hotkey that is given but empty.
        QCOMPARE(line.hotkey.value_or(QStringLiteral("-")), hotkey);
        QCOMPARE(line.error, error);
    }

    // Answered by the program itself, with no display at all.
    void answers_without_a_display_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QStringList>("out"); // each on standard output
        QTest::addColumn<QStringList>("err"); // the lines of standard error
        QTest::addRow("help")
            << QStringList{"--help"} << 0
            << QStringList{"Usage: tarnbeck", "--capture",         "--copy",
                           "--hotkey KEYS",   "--selftest [PATH]", "--version",
                           "Ctrl+Shift+S",    "TESSERACT_CMD",     "TARNBECK_TESSERACT_TIMEOUT",
                           "TARNBECK_HOTKEY", "--bind-shortcut",   "--allow-screenshots"}
            << QStringList{};
        QTest::addRow("version") << QStringList{"--version"} << 0
                                 << QStringList{"Tarnbeck v01.01 (1.1.0)\n"} << QStringList{};
        // A usage error has status 2, writes its reason and then the usage line to standard error,
        // and leaves standard output empty.
        QTest::addRow("unknown option")
            << QStringList{"--bogus"} << 2 << QStringList{}
            << QStringList{"tarnbeck: unknown option: --bogus",
                           "Usage: tarnbeck [--capture] [--copy] [--hotkey KEYS] | --selftest "
                           "[PATH] | --bind-shortcut | --allow-screenshots | --help | --version"};
        // The error wins over the help that was asked for as well: status 2, and nothing on
        // standard output.
        QTest::addRow("unknown option beside help")
            << QStringList{"--help", "--bogus"} << 2 << QStringList{}
            << QStringList{"tarnbeck: unknown option: --bogus",
                           "Usage: tarnbeck [--capture] [--copy] [--hotkey KEYS] | --selftest "
                           "[PATH] | --bind-shortcut | --allow-screenshots | --help | --version"};
    }
    void answers_without_a_display() {
        QFETCH(QStringList, args);
        QFETCH(int, exit_code);
        QFETCH(QStringList, out);
        QFETCH(QStringList, err);
        const QTemporaryDir cwd;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Any one of these three could give the program a display or choose a platform, so all of
        // them go; the rest of the environment stays.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        const AppRun run = run_app(cwd.path(), args, env);
        QVERIFY2(run.finished, run.err);
        QCOMPARE(run.exit_code, exit_code);
        // The parts may stand anywhere in the output, so the help text can be reworded around
        // them. A row without parts demands the opposite, an output that is empty.
        for (const QString& part : out)
            QVERIFY2(run.out.contains(part.toUtf8()), run.out);
        if (out.isEmpty())
            QCOMPARE(run.out, QByteArray());
        // Skipping empty parts drops the piece after the last line feed, so a row lists just the
        // lines it expects and an empty list matches an empty stream.
        QCOMPARE(QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts), err);
    }

    // --bind-shortcut binds the hotkey the user chose, or refuses it as the
    // window would; sway's line shows which key was taken. Nothing of the
    // desktop is touched: sway's binding is only printed.
    void bind_shortcut_key_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("variable"); // TARNBECK_HOTKEY; empty: unset
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out"); // a line of standard output
        QTest::addColumn<QString>("err"); // all of standard error
        // The end of every printed binding: this very program by its path, with "--capture". A row
        // puts the translated key in front of it.
        const QString exec = QStringLiteral(" exec ") + QStringLiteral(TARNBECK_APP_PATH) +
                             QStringLiteral(" --capture");
        QTest::addRow("none chosen: Ctrl+Shift+S")
            << QStringList{"--bind-shortcut"} << "" << 0 << "  bindsym ctrl+shift+s" + exec << "";
        // sway has its own names for modifiers: Alt becomes mod1 and Super becomes mod4, and the
        // key is written in lower case. "Ctrl+Alt+T" is thus expected as "ctrl+mod1+t".
        QTest::addRow("--hotkey") << QStringList{"--bind-shortcut", "--hotkey", "Ctrl+Alt+T"} << ""
                                  << 0 << "  bindsym ctrl+mod1+t" + exec << "";
        QTest::addRow("--hotkey=, before the switch")
            << QStringList{"--hotkey=super+1", "--bind-shortcut"} << "" << 0
            << "  bindsym mod4+1" + exec << "";
        QTest::addRow("TARNBECK_HOTKEY") << QStringList{"--bind-shortcut"} << "Alt+Super+K" << 0
                                         << "  bindsym mod1+mod4+k" + exec << "";
        // The variable holds a value that could not be used, yet the run succeeds with nothing on
        // standard error: once "--hotkey" is given, the variable is not even judged.
        QTest::addRow("--hotkey wins over the variable")
            << QStringList{"--bind-shortcut", "--hotkey", "Ctrl+Alt+T"} << "nonsense" << 0
            << "  bindsym ctrl+mod1+t" + exec << "";
        // "Shift+S" can be read but would take an ordinary capital S away from typing, so its
        // message says which modifiers are needed. A key that cannot be read, as in the next row,
        // gets the shorter message without that hint.
        QTest::addRow("a key without Ctrl, Alt or Super")
            << QStringList{"--bind-shortcut", "--hotkey", "Shift+S"} << "" << 2 << ""
            << "tarnbeck: cannot use \"Shift+S\" as the hotkey: it needs Ctrl, Alt or Super "
               "(write it like Ctrl+Alt+T); nothing was changed.\n";
        QTest::addRow("a key that cannot be read")
            << QStringList{"--bind-shortcut", "--hotkey", "Ctrl+F1"} << "" << 2 << ""
            << "tarnbeck: cannot use \"Ctrl+F1\" as the hotkey (write it like Ctrl+Alt+T); "
               "nothing was changed.\n";
        // The message adds "from TARNBECK_HOTKEY", so that a user who gave no hotkey on the
        // command line learns where the bad value comes from.
        QTest::addRow("the variable is named when it is the one")
            << QStringList{"--bind-shortcut"} << "Ctrl+Q+" << 2 << ""
            << "tarnbeck: cannot use \"Ctrl+Q+\" from TARNBECK_HOTKEY as the hotkey (write it "
               "like Ctrl+Alt+T); nothing was changed.\n";
    }
    void bind_shortcut_key() {
        QFETCH(QStringList, args);
        QFETCH(QString, variable);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const QTemporaryDir cwd;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable tells the program which desktop it runs on. With "sway" it prints the
        // binding, which makes the chosen key visible without changing any settings.
        env.insert("XDG_CURRENT_DESKTOP", "sway");
        // A value from the tester's own environment would replace the default that the first row
        // expects. An empty table entry means unset, so the variable is put back only for rows
        // that fill it.
        env.remove("TARNBECK_HOTKEY");
        if (!variable.isEmpty())
            env.insert("TARNBECK_HOTKEY", variable);
        const AppRun run = run_app(cwd.path(), args, env);
        QVERIFY2(run.finished, run.err);
        QCOMPARE(run.exit_code, exit_code);
        QCOMPARE(QString::fromUtf8(run.err), err);
        // contains() on the split list compares whole lines, so the two leading spaces and the
        // full command must match as well. The other lines of the output are left open.
        if (out.isEmpty())
            QCOMPARE(run.out, QByteArray());
        else
            QVERIFY2(QString::fromUtf8(run.out).split(u'\n').contains(out), run.out);
    }

    // The text is set in single quotes and made readable on one line: what cannot be printed
    // becomes an escape, and printable characters outside ASCII stay. Each row pins one of these
    // rules.
    void quoted_form_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain text") << "because"
                                    << "'because'";
        QTest::addRow("empty") << ""
                               << "''";
        // Double quotes are used when the text has an apostrophe and no double quote, so that
        // nothing needs a backslash.
        QTest::addRow("apostrophe switches to double quotes") << "it's"
                                                              << "\"it's\"";
        // With both kinds of quote inside, no choice avoids escaping. The form returns to single
        // quotes and puts a backslash before the apostrophe, while the double quotes stay as they
        // are.
        QTest::addRow("both quotes keep apostrophes") << "it's \"x\""
                                                      << "'it\\'s \"x\"'";
        QTest::addRow("double quote alone unchanged") << "say \"hi\""
                                                      << "'say \"hi\"'";
        QTest::addRow("backslash doubled") << "a\\b"
                                           << "'a\\\\b'";
        QTest::addRow("line feed, return, tab") << "a\nb\rc\td"
                                                << "'a\\nb\\rc\\td'";
        QTest::addRow("other control characters")
            << QString::fromLatin1("\x1f\x7f\x01", 3) << "'\\x1f\\x7f\\x01'";
        QTest::addRow("no-break space") << QString::fromUtf8("a\u00a0b") << "'a\\xa0b'";
        QTest::addRow("soft hyphen is a format character")
            << QString::fromUtf8("a\u00adb") << "'a\\xadb'";
        QTest::addRow("printable Latin-1 unchanged")
            << QString::fromUtf8("café") << QString::fromUtf8("'café'");
        QTest::addRow("zero-width space") << QString::fromUtf8("a\u200bb") << "'a\\u200bb'";
        QTest::addRow("line separator") << QString::fromUtf8("a\u2028b") << "'a\\u2028b'";
        QTest::addRow("ideographic space") << QString::fromUtf8("a\u3000b") << "'a\\u3000b'";
        QTest::addRow("private use") << QString::fromUtf8("\ue000") << "'\\ue000'";
        QTest::addRow("unassigned BMP") << QString::fromUtf8("\u0378") << "'\\u0378'";
        QTest::addRow("unassigned beyond the BMP")
            << QString::fromUcs4(U"\U0002FFFF") << "'\\U0002ffff'";
        // Also a surrogate pair, but a printable one: judging the halves on their own would escape
        // it.
        QTest::addRow("emoji unchanged")
            << QString::fromUtf8("\U0001F600") << QString::fromUtf8("'\U0001F600'");
        // Half a pair with no partner is not a character, so it is written as its own code unit.
        // It is built from a QChar because UTF-8 cannot carry it.
        QTest::addRow("lone surrogate") << QString(QChar(0xd800)) << "'\\ud800'";
    }
    void quoted_form() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(app_main::quoted(text), expected);
    }

    // The form is the error's name with its message in parentheses, the message written as by
    // quoted(). The long message needs double quotes because of "it's"; "exit 1" gets single ones.
    void error_representation() {
        QCOMPARE(app_main::error_representation(u"OcrUnavailableError", NOT_FOUND_MESSAGE),
                 QStringLiteral("OcrUnavailableError(\"Tesseract OCR was not found on this "
                                "computer.\\n\\nWindows: install it from "
                                "https://example.org/tesseract and make sure it's on "
                                "PATH.\\nmacOS: run 'brew install tesseract' in Terminal.\\n\\nIf "
                                "it's installed somewhere non-standard, set the TESSERACT_CMD "
                                "environment variable to the full path of the tesseract "
                                "executable.\")"));
        QCOMPARE(app_main::error_representation(u"TesseractError", u"exit 1"),
                 QStringLiteral("TesseractError('exit 1')"));
    }

    void line_ends_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QByteArray>("expected");
        // The expected bytes are UTF-8, with "é" as c3 a9, whatever the separator is.
        QTest::addRow("LF elsewhere") << "\n" << QByteArray("PASS\nr: 'caf\xc3\xa9'\nend\n");
        QTest::addRow("CR LF on Windows") << "\r\n"
                                          << QByteArray("PASS\r\nr: 'caf\xc3\xa9'\r\nend\r\n");
    }
    // The text comes in with plain line feeds and each becomes the separator, so the same function
    // serves both systems: "PASS\n" gives "PASS\n" with the first and "PASS\r\n" with the second.
    void line_ends() {
        QFETCH(QString, separator);
        QFETCH(QByteArray, expected);
        QCOMPARE(app_main::with_line_ends(QString::fromUtf8("PASS\nr: 'café'\nend\n"), separator),
                 expected);
    }

    void selftest_switch_data() {
        QTest::addColumn<QByteArrayList>("arguments");
        // An optional keeps two cases apart that a plain byte array would merge: no switch, so no
        // self-test, and a switch with an empty path, which means a self-test that writes no file.
        QTest::addColumn<std::optional<QByteArray>>("expected");
        const std::optional<QByteArray> none;
        QTest::addRow("no switch") << QByteArrayList{"tarnbeck"} << none;
        // The first element is the program's name, whatever it reads, so the search starts at the
        // second.
        QTest::addRow("program name is not the switch") << QByteArrayList{"--selftest"} << none;
        // With nothing after the switch the default name applies. An empty argument is something
        // different and is kept as it is, as the row "empty path" shows.
        QTest::addRow("switch last") << QByteArrayList{"tarnbeck", "--selftest"}
                                     << std::optional<QByteArray>("selftest_result.txt");
        QTest::addRow("path after the switch")
            << QByteArrayList{"tarnbeck", "--selftest", "out.txt"}
            << std::optional<QByteArray>("out.txt");
        QTest::addRow("empty path")
            << QByteArrayList{"tarnbeck", "--selftest", ""} << std::optional<QByteArray>("");
        QTest::addRow("path that looks like an option")
            << QByteArrayList{"tarnbeck", "--selftest", "-style"}
            << std::optional<QByteArray>("-style");
        QTest::addRow("first switch counts")
            << QByteArrayList{"tarnbeck", "-x", "--selftest", "a", "--selftest", "b"}
            << std::optional<QByteArray>("a");
        QTest::addRow("case-sensitive") << QByteArrayList{"tarnbeck", "--SELFTEST"} << none;
        QTest::addRow("whole argument only") << QByteArrayList{"tarnbeck", "--selftest=a"} << none;
        // The path stays bytes because a round trip through QString would replace the invalid byte
        // e9 and name another file. result_file_name_not_utf8 follows such a name through the
        // whole program.
        QTest::addRow("path not valid UTF-8, kept byte for byte")
            << QByteArrayList{"tarnbeck", "--selftest", "r\xe9sultat.txt"}
            << std::optional<QByteArray>("r\xe9sultat.txt");
    }
    void selftest_switch() {
        QFETCH(QByteArrayList, arguments);
        QFETCH(std::optional<QByteArray>, expected);
        QCOMPARE(app_main::selftest_output_path(arguments), expected);
    }

    // {x} is a running X server's display, {runtime} a folder with the
    // sockets "wayland-live" (listening) and "wayland-stale" (its server
    // gone), {socket} the full path of the live one.
    void offscreen_fallback_data() {
        // True means that the self-test has to run on the offscreen platform. A display counts
        // when it answers, not when a variable merely names it, and one that answers is enough, be
        // it Wayland or X.
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<bool>("expected");
        QTest::addRow("nothing set") << QStringList{} << true;
        QTest::addRow("empty values") << QStringList{"DISPLAY=", "WAYLAND_DISPLAY="} << true;
        QTest::addRow("X display that answers") << QStringList{"DISPLAY={x}"} << false;
        QTest::addRow("X display that does not answer") << QStringList{"DISPLAY=:9999"} << true;
        QTest::addRow("Wayland socket that answers")
            << QStringList{"WAYLAND_DISPLAY=wayland-live", "XDG_RUNTIME_DIR={runtime}"} << false;
        // A full path is used as it stands, so no runtime folder is needed. A bare name is looked
        // up in XDG_RUNTIME_DIR and leads nowhere without it, as a later row shows.
        QTest::addRow("Wayland socket by its full path")
            << QStringList{"WAYLAND_DISPLAY={socket}"} << false;
        QTest::addRow("Wayland name without its socket")
            << QStringList{"WAYLAND_DISPLAY=wayland-gone", "XDG_RUNTIME_DIR={runtime}"} << true;
        QTest::addRow("Wayland socket whose server has gone")
            << QStringList{"WAYLAND_DISPLAY=wayland-stale", "XDG_RUNTIME_DIR={runtime}"} << true;
        QTest::addRow("Wayland name without a runtime folder")
            << QStringList{"WAYLAND_DISPLAY=wayland-live"} << true;
        QTest::addRow("Wayland gone, X answers")
            << QStringList{"WAYLAND_DISPLAY=wayland-gone", "XDG_RUNTIME_DIR={runtime}",
                           "DISPLAY={x}"}
            << false;
        QTest::addRow("both named, neither answers")
            << QStringList{"WAYLAND_DISPLAY=wayland-stale", "XDG_RUNTIME_DIR={runtime}",
                           "DISPLAY=:9999"}
            << true;
        QTest::addRow("X display that takes the connection and never answers")
            << QStringList{"DISPLAY={silent}"} << true;
        QTest::addRow("Wayland answers, X never does: X not waited for")
            << QStringList{"WAYLAND_DISPLAY=wayland-live", "XDG_RUNTIME_DIR={runtime}",
                           "DISPLAY={silent}"}
            << false;
        // A platform chosen by the user is respected without any probing, so the answer is false
        // even when the display named beside it is dead.
        QTest::addRow("platform chosen") << QStringList{"QT_QPA_PLATFORM=xcb"} << false;
        QTest::addRow("platform chosen, display dead")
            << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:9999"} << false;
    }
    void offscreen_fallback() {
        if (QSysInfo::kernelType() != QLatin1String("linux"))
            QSKIP("only display-server systems fall back");
        QFETCH(QStringList, variables);
        QFETCH(bool, expected);
        // Declared before the sockets so that it is destroyed after them; the folder must be there
        // while they are bound and probed.
        const QTemporaryDir runtime;
        const SocketFile live(runtime.filePath("wayland-live"), true);
        const SocketFile stale(runtime.filePath("wayland-stale"), false);
        const SilentXDisplay silent;
        QVERIFY(live.made() && stale.made() && silent.made());
        // Xvfb is started just for the rows that mention {x}. For the others the pointer stays
        // null and {x} stands for an empty string that no variable uses.
        std::unique_ptr<test_support::XvfbServer> x_server;
        if (variables.join(u' ').contains(QStringLiteral("{x}"))) {
            x_server = std::make_unique<test_support::XvfbServer>();
            TARNBECK_REQUIRE(x_server->running(), "Xvfb: " + x_server->error());
        }
        const QProcessEnvironment env =
            environment_of(variables, runtime.path(), x_server ? x_server->display() : QString(),
                           silent.display());
        // Started after the sockets and Xvfb are up, so that it times the probe alone. The limit
        // is 2000 + 1000 = 3000 ms.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(app_main::needs_offscreen_platform(env, PROBE_TIME), expected);
        // A silent X server costs the probe its time, and no more.
        QVERIFY2(clock.elapsed() < PROBE_TIME.count() + 1000, QByteArray::number(clock.elapsed()));
    }

    // Where the window would have nowhere to show, start-up says so rather
    // than letting Qt abort, or wait for good on an X server that never
    // answers. {runtime}, {silent} as for offscreen_fallback; the reason:
    // "" none, "none" no display found, "none PLATFORM needs VARIABLES" no
    // display found for the platform chosen, "silent" the X display's silence.
    void nowhere_to_show_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("reason");
        // Rows that need an answering Wayland socket use this list as it is, or a copy of it with
        // more variables appended.
        const QStringList wayland{"WAYLAND_DISPLAY=wayland-live", "XDG_RUNTIME_DIR={runtime}"};
        QTest::addRow("nothing set") << QStringList{} << QStringList{} << "none";
        QTest::addRow("X display that does not answer")
            << QStringList{} << QStringList{"DISPLAY=:9999"} << "none";
        QTest::addRow("Wayland name without its socket")
            << QStringList{}
            << QStringList{"WAYLAND_DISPLAY=wayland-gone", "XDG_RUNTIME_DIR=/nonexistent"}
            << "none";
        QTest::addRow("xcb chosen, no display")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb"} << "none xcb needs DISPLAY";
        // What follows the colon is an option for the platform. It does not affect which variable
        // is needed, but the message repeats the choice in full, as the user wrote it.
        QTest::addRow("wayland with options chosen, no display")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland:nodecorations"}
            << "none wayland:nodecorations needs WAYLAND_DISPLAY";
        QTest::addRow("offscreen chosen")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"} << "";
        // Qt tries the platforms in a list separated by semicolons one after another. One that
        // needs no display is enough for the window to have somewhere to go, wherever it stands in
        // the list.
        QTest::addRow("offscreen among those to try")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland;offscreen"} << "";
        QTest::addRow("-platform offscreen given")
            << QStringList{"-platform", "offscreen"} << QStringList{} << "";
        QTest::addRow("--platform vnc given")
            << QStringList{"--platform", "vnc"} << QStringList{} << "";
        // The command line outranks the variable, as it does in Qt itself, so the offscreen
        // platform in the environment does not help here.
        QTest::addRow("-platform xcb over an offscreen variable")
            << QStringList{"-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"}
            << "none xcb needs DISPLAY";
        // The message names the variables of both platforms, DISPLAY first, although wayland leads
        // the list.
        QTest::addRow("wayland then xcb, neither there")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland;xcb"}
            << "none wayland;xcb needs DISPLAY or WAYLAND_DISPLAY";
        QTest::addRow("Wayland answers") << QStringList{} << wayland << "";
        QTest::addRow("wayland chosen, Wayland answers")
            << QStringList{} << QStringList(wayland) + QStringList{"QT_QPA_PLATFORM=wayland"} << "";
        // xcb needs X: a Wayland compositor does it no good.
        QTest::addRow("xcb chosen, only Wayland there")
            << QStringList{} << QStringList(wayland) + QStringList{"QT_QPA_PLATFORM=xcb"}
            << "none xcb needs DISPLAY";
        // KWin's Xwayland stuck in its start-up: the socket takes the
        // connection, nothing answers.
        QTest::addRow("xcb chosen, X silent, Wayland answers")
            << QStringList{}
            << QStringList(wayland) + QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY={silent}"}
            << "silent";
        QTest::addRow("X silent, no Wayland")
            << QStringList{} << QStringList{"DISPLAY={silent}"} << "silent";
        // An X server that keeps silent is reported as such and not as a missing display, because
        // there is one, and the user has to look at the server, not at the variable.
        QTest::addRow("wayland then xcb, no Wayland, X silent")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY={silent}"}
            << "silent";
        QTest::addRow("Qt's choice, Wayland answers, X silent: X not waited for")
            << QStringList{} << QStringList(wayland) + QStringList{"DISPLAY={silent}"} << "";
    }
    void nowhere_to_show() {
        if (QSysInfo::kernelType() != QLatin1String("linux"))
            QSKIP("only display-server systems can lack a display");
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(QString, reason);
        const QTemporaryDir runtime;
        const SocketFile live(runtime.filePath("wayland-live"), true);
        const SilentXDisplay silent;
        QVERIFY(live.made() && silent.made());
        // The program's name comes first, as in main's own arguments; without it the first real
        // argument would be taken for the name.
        QByteArrayList raw{"tarnbeck"};
        for (const QString& argument : arguments)
            raw.append(argument.toUtf8());
        const QProcessEnvironment env =
            environment_of(variables, runtime.path(), QString(), silent.display());
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> said = app_main::nowhere_to_show(raw, env, PROBE_TIME);
        QVERIFY2(clock.elapsed() < PROBE_TIME.count() + 1000, QByteArray::number(clock.elapsed()));
        // An empty reason means that start-up may go on, so nothing may be returned at all.
        // Leaving here also keeps the checks below from reading an empty optional.
        if (reason.isEmpty()) {
            QVERIFY2(!said, qPrintable(said.value_or(QString())));
            return;
        }
        QVERIFY(said);
        // One line feed in all, and the text ends with it: together the two checks prove that the
        // message is exactly one line.
        QCOMPARE(said->count(u'\n'), 1);
        QVERIFY(said->endsWith(u'\n'));
        // The trailing space tells the reasons with details from the bare "none", which the next
        // branch handles.
        if (reason.startsWith(QLatin1String("none "))) {
            // mid(5) cuts off "none ". From "none xcb needs DISPLAY" remains "xcb needs DISPLAY",
            // and the message reads "no display found (platform xcb needs DISPLAY to name one that
            // answers)".
            QCOMPARE(*said, QStringLiteral("tarnbeck: no display found (platform %1 to name one "
                                           "that answers); tarnbeck --selftest runs without one.\n")
                                .arg(reason.mid(5)));
        } else if (reason == QLatin1String("none")) {
            QVERIFY2(said->startsWith(QLatin1String("tarnbeck: no display found")),
                     qPrintable(*said));
        } else {
            // "2 s" is PROBE_TIME written out in the message, so a change to that constant has to
            // be made here too.
            QCOMPARE(*said, QStringLiteral("tarnbeck: the X display %1 took the connection but "
                                           "gave no answer within 2 s; its X server may be hung.\n")
                                .arg(silent.display()));
        }
    }

    // The program itself: one line, status 1, never Qt's abort; --help needs
    // no display at all.
    void without_any_display_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("tarnbeck") << QStringList{};
        QTest::addRow("tarnbeck --capture") << QStringList{"--capture"};
        QTest::addRow("tarnbeck --help: the usage") << QStringList{"--help"};
    }
    void without_any_display() {
        QFETCH(QStringList, args);
        const QTemporaryDir cwd;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        const AppRun run = run_app(cwd.path(), args, env);
        QVERIFY2(run.finished, run.err);
        // Help is answered before any display is looked for, so it succeeds here; the checks on
        // the refusal below do not apply to it.
        if (args.contains("--help")) {
            QCOMPARE(run.exit_code, 0);
            QVERIFY2(run.out.contains("--selftest"), run.out);
            return;
        }
        // An abort would show up as -1 here, through run_app, so status 1 also proves that the
        // program ended by its own decision.
        QCOMPARE(run.exit_code, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("tarnbeck: no display found") && run.err.contains("--selftest"),
                 run.err);
    }

    // An X server that takes the connection and never answers (KWin's
    // Xwayland stuck in its start-up) holds the start no longer than the
    // probe's time: one line, status 1. Qt's own connection would wait for
    // good, with nothing said, and so did the start while a Wayland socket
    // answered, which the xcb platform does not use.
    void silent_x_display_data() {
        QTest::addColumn<bool>("with_wayland");
        QTest::addRow("a Wayland socket that answers beside it") << true;
        QTest::addRow("no Wayland") << false;
    }
    void silent_x_display() {
        if (QSysInfo::kernelType() != QLatin1String("linux"))
            QSKIP("only display-server systems have an X server to wait for");
        QFETCH(bool, with_wayland);
        const QTemporaryDir runtime;
        const SocketFile live(runtime.filePath("wayland-live"), true);
        const SilentXDisplay silent;
        QVERIFY(live.made() && silent.made());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", silent.display());
        // The tester's own compositor may have a socket in the real runtime folder. Pointing to
        // the private one leaves "wayland-live" as the socket that can be found.
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("XAUTHORITY");
        // Both branches are needed because the copied environment may already name a compositor.
        if (with_wayland)
            env.insert("WAYLAND_DISPLAY", "wayland-live");
        else
            env.remove("WAYLAND_DISPLAY");
        QProcess app;
        app.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        app.start(QStringLiteral(TARNBECK_APP_PATH), {});
        // The program's own waiting time plus 15 s for starting and ending on a busy machine: with
        // the 10 s that the message names, 25000 ms. A program that waits for good is thus caught
        // much sooner than by run_app's 120 s.
        const auto limit = app_main::X11_ANSWER_TIME.count() + 15000;
        const bool finished = app.waitForFinished(int(limit));
        const qint64 took = clock.elapsed();
        // The stuck process is ended and waited for before its output is read, so that the failure
        // message below can include what it said.
        if (!finished) {
            app.kill();
            app.waitForFinished(5000);
        }
        const QByteArray err = app.readAllStandardError();
        QVERIFY2(finished, "still waiting after " + QByteArray::number(took) + " ms: " + err);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        QCOMPARE(app.readAllStandardOutput(), QByteArray());
        QCOMPARE(err, "tarnbeck: the X display " + silent.display().toLatin1() +
                          " took the connection but gave no answer within 10 s; its X server may "
                          "be hung.\n");
        // The program has to have given the server its full time, less 100 ms for the precision of
        // the clocks. An earlier end would mean that it gave up for some other reason.
        QVERIFY2(took >= app_main::X11_ANSWER_TIME.count() - 100, QByteArray::number(took));
    }

    // Where no instance can be served, the start says so on standard error,
    // and the window still comes.
    void no_single_instance_is_said() {
        const test_support::XvfbServer x_server;
        TARNBECK_REQUIRE(x_server.running(), "Xvfb: " + x_server.error());
        const QTemporaryDir tmp;
        // A file where our own folder would go, and no runtime directory.
        QVERIFY(test_support::write_raw_named_file(
            tmp.path(), QByteArray("tarnbeck-") + QByteArray::number(::getuid()), "planted"));
        QProcessEnvironment env = x_server.environment();
        // Without a runtime directory the program turns to a folder named after the user's id in
        // TMPDIR. The planted file already has that name, so the folder cannot be made.
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", tmp.path());
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TARNBECK_APP_PATH), {});
        QByteArray err;
        // Waits up to 30 s for the message, and stops early if the program has ended, since
        // nothing more can come then.
        QVERIFY(QTest::qWaitFor(
            [&] {
                app.waitForReadyRead(100);
                // Reading empties the process's buffer, so the pieces are collected; the message
                // may arrive split over several rounds.
                err += app.readAllStandardError();
                return err.contains("no single instance") || app.state() == QProcess::NotRunning;
            },
            30000));
        // Noted before terminate(), which ends the program in any case. It is checked after the
        // program has gone, so that a failure here does not leave it running.
        const bool still_running = app.state() == QProcess::Running;
        app.terminate();
        QVERIFY(app.waitForFinished(10000));
        QVERIFY(still_running);
        QVERIFY2(err.contains("tarnbeck: no single instance (") && err.contains("is no folder"),
                 err);
        // The program must leave a file it did not make alone: neither delete it to make room for
        // its folder nor write to it.
        QCOMPARE(file_contents(tmp.filePath(QStringLiteral("tarnbeck-%1").arg(::getuid()))),
                 QByteArray("planted"));
    }

    // The whole pipeline with the real Tesseract and dictionary.
    void real_run() {
        TARNBECK_REQUIRE(!test_support::find_program("tesseract").isEmpty(), "tesseract");
        const QTemporaryDir cwd;
        const AppRun run =
            run_app(cwd.path(), {"--selftest"}, QProcessEnvironment::systemEnvironment());
        QVERIFY2(run.finished, run.err);
        QCOMPARE(run.lines().value(0), "PASS");
        QVERIFY2(run.lines().value(1).startsWith("recognized: '"), run.out);
        QCOMPARE(run.lines().value(2), "spellcheck: PASS (correction: 'because')");
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(file_contents(cwd.filePath("selftest_result.txt")) + '\n', run.out);
    }

    void fake_recognition_data() {
        QTest::addColumn<QString>("recognized");
        QTest::addColumn<QByteArray>("line1");
        QTest::addColumn<QByteArray>("line2");
        QTest::addColumn<int>("exit_code");
        // The verdict is not a comparison with the whole sentence. Case is ignored, and the last
        // row passes with "It's" in front and half the sentence missing, but a misread "42" is
        // enough for FAIL and status 1.
        QTest::addRow("exact sentence")
            << "The quick brown fox jumps over 42 lazy dogs." << QByteArray("PASS")
            << QByteArray("recognized: 'The quick brown fox jumps over 42 lazy dogs.'") << 0;
        QTest::addRow("4Z instead of 42")
            << "The quick brown fox jumps over 4Z lazy dogs." << QByteArray("FAIL")
            << QByteArray("recognized: 'The quick brown fox jumps over 4Z lazy dogs.'") << 1;
        QTest::addRow("upper case passes")
            << "THE QUICK BROWN FOX JUMPS OVER 42 LAZY DOGS." << QByteArray("PASS")
            << QByteArray("recognized: 'THE QUICK BROWN FOX JUMPS OVER 42 LAZY DOGS.'") << 0;
        // The line feed is written as a backslash and an n, which keeps the result at three lines
        // whatever the recognized text contains.
        QTest::addRow("line break shown as \\n")
            << "The quick brown fox\njumps over 42 lazy dogs." << QByteArray("PASS")
            << QByteArray("recognized: 'The quick brown fox\\njumps over 42 lazy dogs.'") << 0;
        QTest::addRow("apostrophe in the text")
            << "It's the quick brown fox, 42" << QByteArray("PASS")
            << QByteArray("recognized: \"It's the quick brown fox, 42\"") << 0;
    }
    void fake_recognition() {
        QFETCH(QString, recognized);
        QFETCH(QByteArray, line1);
        QFETCH(QByteArray, line2);
        QFETCH(int, exit_code);
        const QTemporaryDir cwd;
        const AppRun run =
            run_app(cwd.path(), {"--selftest", "out.txt"}, fake_tesseract(recognized));
        QVERIFY2(run.finished, run.err);
        // The spelling line is PASS in every row: the two checks are independent, so a failed
        // recognition neither skips nor alters the second one.
        const QByteArray expected =
            line1 + '\n' + line2 + "\nspellcheck: PASS (correction: 'because')\n";
        QCOMPARE(run.out, expected + '\n');
        QCOMPARE(file_contents(cwd.filePath("out.txt")), expected);
        QCOMPARE(run.exit_code, exit_code);
    }

    void no_tesseract() {
        const QTemporaryDir cwd;
        const QTemporaryDir empty_path;
        const AppRun run =
            run_app(cwd.path(), {"--selftest", ""}, without_tesseract(empty_path.path()));
        QVERIFY2(run.finished, run.err);
        const QList<QByteArray> lines = run.lines();
        // Checked before the lines are indexed: a failed QCOMPARE leaves the test, so lines[0] to
        // lines[2] exist below. The long error message has line feeds of its own, and this size
        // would be larger if they were not escaped.
        QCOMPARE(lines.size(), 5); // three lines, the extra line break, nothing after
        QCOMPARE(lines[0], "FAIL");
        QVERIFY2(lines[1].startsWith("error: OcrUnavailableError(\""), lines[1]);
        QVERIFY2(lines[1].endsWith("\")"), lines[1]);
        QVERIFY2(lines[1].contains("\\n"), lines[1]);
        QCOMPARE(lines[2], "spellcheck: PASS (correction: 'because')");
        QCOMPARE(run.exit_code, 1);
    }

    // A Tesseract that never answers costs the self-test its time limit, set
    // short here, and is ended: FAIL, and no process left behind.
    void stuck_tesseract_data() {
        QTest::addColumn<QString>("fake");
        QTest::addRow("never reads its image") << "tesseract-never-reads.sh";
        QTest::addRow("reads, then never answers") << "tesseract-reads-then-hangs.sh";
    }
    void stuck_tesseract() {
        QFETCH(QString, fake);
        const QTemporaryDir cwd;
        const QString log = cwd.filePath("tesseract.log");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSERACT_CMD", QStringLiteral(TARNBECK_FAKES_DIR "/") + fake);
        env.insert("FAKE_TESSERACT_LOG", log);
        // The limit is in seconds, and the message repeats it in the singular: "within 1 second".
        env.insert("TARNBECK_TESSERACT_TIMEOUT", "1");
        const AppRun run = run_app(cwd.path(), {"--selftest", ""}, env);
        QVERIFY2(run.finished, run.err);
        QCOMPARE(run.lines().value(0), "FAIL");
        QCOMPARE(run.lines().value(1),
                 "error: TesseractError('Tesseract OCR did not finish within 1 second')");
        QCOMPARE(run.lines().value(2), "spellcheck: PASS (correction: 'because')");
        QCOMPARE(run.exit_code, 1);
        // The fake logged "start pid=N ..." as it started.
        const QList<QByteArray> starts = file_contents(log).trimmed().split('\n');
        // One line means one start: the program does not try again after the time has run out.
        QCOMPARE(starts.size(), 1);
        // Takes the number out of the log line: "start pid=4711 ..." gives "pid=4711" as its
        // second word, and without the first four characters "4711".
        const QByteArray pid = starts[0].split(' ').value(1).mid(4);
        QVERIFY2(!pid.isEmpty(), starts[0]);
        // A process keeps its entry in /proc until its parent has collected it, so a missing entry
        // shows that the fake was ended and also waited for.
        QVERIFY2(!QFileInfo::exists("/proc/" + QString::fromLatin1(pid)), starts[0]);
    }

    void result_file_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("written");
        QTest::addRow("switch last: default file, overwritten")
            << QStringList{"--selftest"} << "selftest_result.txt";
        QTest::addRow("empty path: no file") << QStringList{"--selftest", ""} << "";
        QTest::addRow("path that looks like an option")
            << QStringList{"--selftest", "--verbose"} << "--verbose";
        QTest::addRow("first switch counts")
            << QStringList{"--selftest", "first.txt", "--selftest", "second.txt"} << "first.txt";
    }
    void result_file() {
        QFETCH(QStringList, args);
        QFETCH(QString, written);
        const QTemporaryDir cwd;
        const QTemporaryDir empty_path;
        {
            // A longer old result must not survive.
            QFile old(cwd.filePath("selftest_result.txt"));
            // Leaving the block closes the file, so the old content is on disk before the program
            // starts. With 4000 bytes it is far longer than the new result, and a write without
            // truncation would leave its tail behind.
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(4000, 'x'));
        }
        // Without Tesseract each row ends in FAIL and status 1. That is enough here, because a
        // failing result is written in the same way as a passing one.
        const AppRun run = run_app(cwd.path(), args, without_tesseract(empty_path.path()));
        QVERIFY2(run.finished, run.err);
        QCOMPARE(run.exit_code, 1);
        QCOMPARE(run.lines().size(), 5);
        QVERIFY(run.out.endsWith("\n\n"));
        // The old file stays in the folder in every row, so it is always expected. In the first
        // row it is also the file written, and removeDuplicates() keeps it from being counted
        // twice.
        QStringList expected_files{"selftest_result.txt"};
        if (!written.isEmpty()) {
            QCOMPARE(file_contents(cwd.filePath(written)) + '\n', run.out);
            expected_files.append(written);
        }
        expected_files.removeDuplicates();
        // entryList returns the names in sorted order, so the expected ones must be sorted too.
        expected_files.sort();
        QCOMPARE(QDir(cwd.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name),
                 expected_files);
    }

    void unwritable_result_file_data() {
        QTest::addColumn<QString>("path");
        QTest::addRow("missing folder") << "no-such-folder/result.txt";
        QTest::addRow("a folder") << ".";
    }
    void unwritable_result_file() {
        QFETCH(QString, path);
        const QTemporaryDir cwd;
        const QTemporaryDir empty_path;
        const AppRun run =
            run_app(cwd.path(), {"--selftest", path}, without_tesseract(empty_path.path()));
        QVERIFY2(run.finished, run.err);
        // 0 and 1 are the verdicts PASS and FAIL. A result that could not be stored must have some
        // other status, or a script would take it for a verdict.
        QVERIFY(run.exit_code != 0);
        QVERIFY(run.exit_code != 1); // not a verdict
        // The file is written before anything is printed, so a failure there leaves standard
        // output empty.
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains("cannot write the self-test result"), run.err);
    }

    // A copy of the program outside the build tree finds its dictionary in
    // its own data folder, or the system's; either failing shows in line 3.
    void dictionary_sources_data() {
        QTest::addColumn<QByteArray>("own_dic");
        QTest::addColumn<bool>("system_visible");
        QTest::addColumn<QByteArray>("line3_start");
        // The program's own dictionary is damaged while the system's is within reach, and the
        // check still fails: the fallback is for a missing dictionary and does not hide a broken
        // one.
        QTest::addRow("damaged own dictionary")
            << QByteArray("garbage\n") << true
            << QByteArray("spellcheck: FAIL (SpellCheckerError(");
        QTest::addRow("system dictionary as fallback")
            << QByteArray() << true << QByteArray("spellcheck: PASS (correction: 'because')");
        QTest::addRow("no dictionary anywhere")
            << QByteArray() << false << QByteArray("spellcheck: FAIL (SpellCheckerError(");
    }
    void dictionary_sources() {
        QFETCH(QByteArray, own_dic);
        QFETCH(bool, system_visible);
        QFETCH(QByteArray, line3_start);
        const QTemporaryDir root;
        // Copies the program into a tree of its own, bin beside share, because it looks for its
        // dictionary relative to where it stands. The copy keeps the file's permissions and can
        // therefore be run.
        QVERIFY(QDir(root.path()).mkpath("bin"));
        const QString app = root.filePath("bin/tarnbeck");
        QVERIFY(QFile::copy(QStringLiteral(TARNBECK_APP_PATH), app));
        // An empty entry means that the program has no dictionary of its own, so the folder is not
        // created either.
        if (!own_dic.isEmpty()) {
            QVERIFY(QDir(root.path()).mkpath("share/tarnbeck/dictionaries"));
            for (const char* name : {"en_US.aff", "en_US.dic"}) {
                QFile file(root.filePath(QStringLiteral("share/tarnbeck/dictionaries/") + name));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(own_dic);
            }
        }
        const QTemporaryDir empty;
        QProcessEnvironment env = without_tesseract(empty.path());
        // These two variables say where shared data is searched for. Pointing both to the empty
        // folder hides the system's dictionary without touching it.
        if (!system_visible) {
            env.insert("XDG_DATA_HOME", empty.path());
            env.insert("XDG_DATA_DIRS", empty.path());
        }
        QProcess process;
        process.setWorkingDirectory(empty.path());
        process.setProcessEnvironment(env);
        // Started by hand because run_app runs the program from the build tree, which is not the
        // copy under test.
        process.start(app, {"--selftest", ""});
        QVERIFY(process.waitForFinished(120000));
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        QCOMPARE(lines.size(), 5);
        // The start and the closing parenthesis are compared; the wording of the error in between
        // may vary.
        QVERIFY2(lines[2].startsWith(line3_start), lines[2]);
        QVERIFY2(lines[2].endsWith(")"), lines[2]);
        // Status 1 also applies to the row whose spelling check passes, because Tesseract is
        // missing in all of them.
        QCOMPARE(process.exitCode(), 1);
    }

    // No display, or one that does not answer: the offscreen platform,
    // never Qt's abort.
    void without_display_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addRow("none named") << QStringList{};
        QTest::addRow("X display that does not answer") << QStringList{"DISPLAY=:9999"};
        QTest::addRow("Wayland socket that is not there")
            << QStringList{"WAYLAND_DISPLAY=wayland-gone", "XDG_RUNTIME_DIR={cwd}"};
    }
    void without_display() {
        QFETCH(QStringList, variables);
        const QTemporaryDir cwd;
        const QTemporaryDir empty_path;
        QProcessEnvironment env = without_tesseract(empty_path.path());
        // Cleared first and then set from the row, so that a row without variables really has no
        // display.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        for (QString variable : variables) {
            variable.replace(QStringLiteral("{cwd}"), cwd.path());
            env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        }
        const AppRun run = run_app(cwd.path(), {"--selftest", ""}, env);
        QVERIFY2(run.finished, run.err);
        // Status 1 comes from the missing Tesseract and is an ordinary verdict, whereas an abort
        // would give -1. The spelling line below shows that the self-test ran to its end.
        QCOMPARE(run.exit_code, 1);
        QCOMPARE(run.lines().size(), 5);
        QCOMPARE(run.lines()[2], "spellcheck: PASS (correction: 'because')");
    }

    // The counterpart with an answering Tesseract: a dead display must not cost the self-test its
    // PASS.
    void unreachable_display_passes() {
        const QTemporaryDir cwd;
        QProcessEnvironment env = fake_tesseract(SENTENCE);
        env.insert("DISPLAY", ":9999");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        const AppRun run = run_app(cwd.path(), {"--selftest", ""}, env);
        QVERIFY2(run.finished, run.err);
        QCOMPARE(run.out, PASSING_RESULT + '\n');
        QCOMPARE(run.exit_code, 0);
    }

    // A link planted at the result path is replaced by the result; what it
    // points to stays as it was.
    void result_file_through_link_data() {
        QTest::addColumn<QString>("target_kind");
        QTest::addRow("link to a file") << "file";
        QTest::addRow("link to nothing") << "missing";
        QTest::addRow("link to a folder") << "folder";
    }
    void result_file_through_link() {
        QFETCH(QString, target_kind);
        const QTemporaryDir cwd;
        const QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("precious");
        // For "missing" nothing is created, so the link points to a name that does not exist.
        // Writing through it would create the target, which the last check would notice.
        if (target_kind == "file") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me\n");
        } else if (target_kind == "folder") {
            QVERIFY(QDir().mkpath(target));
        }
        QVERIFY(QFile::link(target, cwd.filePath("out.txt")));
        const AppRun run = run_app(cwd.path(), {"--selftest", "out.txt"}, fake_tesseract(SENTENCE));
        QVERIFY2(run.finished, run.err);
        QCOMPARE(run.exit_code, 0);
        const QFileInfo written(cwd.filePath("out.txt"));
        QVERIFY(!written.isSymLink());
        QVERIFY(written.isFile());
        QCOMPARE(file_contents(written.filePath()), PASSING_RESULT);
        // Hidden entries are listed too, so a temporary file left over from replacing the link
        // would be noticed under a dotted name as well.
        QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"out.txt"});
        if (target_kind == "file")
            QCOMPARE(file_contents(target), QByteArray("keep me\n"));
        else if (target_kind == "folder")
            QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        else
            QVERIFY(!QFileInfo::exists(target));
    }

    // A device or a FIFO at the result path stays what it is; the result goes
    // into it, every error checked. Private nodes only, never the system's.
    void result_into_a_device_or_fifo_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QByteArray>("err");
        QTest::addRow("a full device: status 2, still a device")
            << "full" << 2 << QByteArray(": No space left on device");
        QTest::addRow("a null device: the verdict, still a device") << "null" << 0 << QByteArray();
        QTest::addRow("a FIFO with a reader: the result read from it, still a FIFO")
            << "read-fifo" << 0 << QByteArray();
        QTest::addRow("a FIFO nobody reads: status 2 at once, still a FIFO")
            << "fifo" << 2 << QByteArray(": nothing reads from it");
    }
    void result_into_a_device_or_fifo() {
        QFETCH(QString, kind);
        QFETCH(int, exit_code);
        QFETCH(QByteArray, err);
        const QTemporaryDir cwd;
        const QString node = cwd.filePath("out");
        // Covers both "fifo" and "read-fifo"; the remaining kinds are devices.
        const bool fifo = kind.endsWith("fifo");
        if (fifo) {
            QCOMPARE(test_support::make_fifo(node), QString());
        } else if (const QString why =
                       test_support::make_device_node(node, 1, kind == "full" ? 7 : 3);
                   !why.isEmpty()) {
            // Making a device node takes rights that an ordinary user does not have, so failing to
            // make one skips the row. A FIFO needs no such rights, and a failure there counts.
            QSKIP(qPrintable(why));
        }
        // The reader opens first, without waiting for a writer.
        const int reader = kind == "read-fifo"
                               ? ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK)
                               : -1;
        // run_app blocks until the program ends, but here the FIFO has to be emptied while it
        // runs, so the process is handled directly.
        QProcess app;
        app.setWorkingDirectory(cwd.path());
        app.setProcessEnvironment(fake_tesseract(SENTENCE));
        app.start(QStringLiteral(TARNBECK_APP_PATH), {"--selftest", "out"});
        QByteArray read;
        // Takes whatever is in the FIFO at the moment. The reader does not block, so read()
        // returns at once with -1 when there is nothing yet and 0 when no writer has it open; both
        // end the loop. Without a reader it does nothing.
        const auto drain = [&] {
            char chunk[4096];
            for (ssize_t got; reader >= 0 && (got = ::read(reader, chunk, sizeof chunk)) > 0;)
                read.append(chunk, got);
        };
        // The FIFO is emptied on every round so that a full one cannot hold the program up.
        // waitForFinished(50) sets the pace and also lets QProcess notice the end.
        QVERIFY(QTest::qWaitFor(
            [&] {
                drain();
                return app.state() == QProcess::NotRunning || app.waitForFinished(50);
            },
            60000));
        // The program may have written its last bytes after the final round. They stay in the FIFO
        // only as long as the reader is open, so they are fetched before it is closed.
        drain();
        if (reader >= 0)
            ::close(reader);
        const QByteArray stderr_text = app.readAllStandardError();
        QCOMPARE(app.exitCode(), exit_code);
        // A row's error text follows the path directly. For the full device the whole phrase is
        // "cannot write the self-test result to out: No space left on device".
        QVERIFY2(err.isEmpty()
                     ? !stderr_text.contains("cannot write")
                     : stderr_text.contains("cannot write the self-test result to out" + err),
                 stderr_text);
        if (exit_code == 0)
            QCOMPARE(app.readAllStandardOutput(), PASSING_RESULT + '\n');
        if (kind == "read-fifo")
            QCOMPARE(read, PASSING_RESULT);
        // Replacing the node by an ordinary file, as is done with a link, would be wrong here, so
        // its type is checked again after the run.
        QVERIFY(fifo ? QFileInfo(node).isFile() == false && !test_support::is_character_device(node)
                     : test_support::is_character_device(node));
        // QDir::System is needed for FIFOs and devices to be listed at all. The list also shows
        // that no temporary file was left beside the node.
        QCOMPARE(
            QDir(cwd.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"out"});
    }

    void result_file_name_not_utf8() {
        const QTemporaryDir cwd;
        // The helpers pass the name as raw bytes from the command line to the comparison. QProcess
        // and QDir work with QString, which cannot carry bytes that are not valid UTF-8.
        const QByteArray name = test_support::NON_UTF8_NAME;
        const test_support::RunResult run =
            test_support::run_with_raw_argument(QStringLiteral(TARNBECK_APP_PATH), {"--selftest"},
                                                name, cwd.path(), fake_tesseract(SENTENCE));
        QVERIFY2(run.finished, run.err);
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(test_support::raw_file_names(cwd.path()), QList<QByteArray>{name});
        QCOMPARE(test_support::read_raw_named_file(cwd.path(), name), PASSING_RESULT);
        // The file must go before the test ends, or the temporary folder could not be removed
        // together with its content.
        QVERIFY(test_support::remove_raw_named_file(cwd.path(), name)); // QDir cannot name it
    }

    // Standard output that cannot take the result is reported with status 3.
    // One that takes no writes at all is what a Windows GUI program gets
    // when started without a console: no failure, the file holds the result.
    void standard_output_data() {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QByteArray>("err");
        // {full}: a full device; {plain}: a file of the case's own.
        QTest::addRow("full device: status 3, said on stderr")
            << ">{full}" << 3
            << QByteArray("tarnbeck: cannot write the self-test result to standard output: ");
        // "1<" opens the file as standard output for reading, so each write to it fails. The
        // program treats that like having no standard output at all, and the verdict from the file
        // decides the status.
        QTest::addRow("open for reading only: the verdict stands")
            << "1<{plain}" << 0 << QByteArray();
    }
    void standard_output() {
        QFETCH(QString, redirect);
        QFETCH(int, exit_code);
        QFETCH(QByteArray, err);
        const QTemporaryDir cwd;
        const QTemporaryDir nodes;
        if (redirect.contains("{full}")) {
            const QString full =
                test_support::device_for_test(nodes.path(), QStringLiteral("full"), 1, 7);
            if (full.isEmpty())
                QSKIP("no full device on this system");
            redirect.replace("{full}", full);
        }
        const QString plain = nodes.filePath("plain");
        // Shells do not create a file that is opened for reading, so it has to exist first. It
        // lies outside the working folder, apart from the result.
        QVERIFY(test_support::write_raw_named_file(nodes.path(), "plain", {}));
        redirect.replace("{plain}", plain);
        // The shell is there for the redirection. After the script come its arguments: the program
        // becomes $0 and the folder $1, both quoted against spaces. exec replaces the shell, so
        // the exit code is the program's own.
        const test_support::RunResult run = test_support::run(
            QStringLiteral("/bin/sh"),
            {"-c", QStringLiteral(R"(cd -- "$1" && exec "$0" --selftest out.txt %1)").arg(redirect),
             QStringLiteral(TARNBECK_APP_PATH), cwd.path()},
            fake_tesseract(SENTENCE));
        QVERIFY2(run.finished, run.err);
        QCOMPARE(run.exit_code, exit_code);
        QVERIFY2(err.isEmpty() ? !run.err.contains("cannot write") : run.err.contains(err),
                 run.err);
        // The file is complete even when standard output fails, because it is written first.
        QCOMPARE(file_contents(cwd.filePath("out.txt")), PASSING_RESULT);
    }
};

// Runs the tests with a QCoreApplication, so the test program needs no display of its own;
// whatever needs one is started as a separate process.
QTEST_GUILESS_MAIN(TestMain)
#include "test_main.moc"
