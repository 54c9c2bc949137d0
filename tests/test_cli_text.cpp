// The "dashes" and "check" commands of tarnbeck-cli, run as a child process.
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the real command-line program with chosen arguments and input, then compares its exit
// status and what it wrote, in many cases byte for byte. Rows made by a function ending in _data
// feed the function of the same name without that ending. Plain cases go through run_cli, while
// tests that must replace a standard stream with a file or device drive QProcess themselves. Input
// files live in one temporary directory that the slots share. The statuses expected are 0 for
// success, 1 when output cannot be written or memory runs out, and 2 for bad usage or unreadable
// input.
const QString CLI = QStringLiteral(TARNBECK_CLI_PATH);

#ifdef __SANITIZE_ADDRESS__
// The compiler defines the macro tested above when it builds with the address sanitizer. Turning
// it into a constant lets out_of_memory decide with an ordinary if, so its body is compiled in
// both kinds of build.
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

// The child gets this process's own environment. Callers that name a FILE or expect a usage error
// leave the input out, which passes an empty byte array.
test_support::RunResult run_cli(const QStringList& args, const QByteArray& input = {}) {
    return test_support::run(CLI, args, QProcessEnvironment::systemEnvironment(), input);
}

// A text that fires every check of the analysis.
QByteArray all_signals_text() {
    QByteArray text;
    // The count fixes numbers that check_assessed expects: one dash on each of 15 lines gives 15
    // dashes, and three listed words on each line give 45 occurrences. Ten words a line make 150
    // in all, well over the 40 that a check needs. Change the loop or the sentence and those
    // expectations must change too.
    for (int k = 0; k < 15; ++k)
        text += "- Alpha, beta, and gamma delve tapestry myriad sit here — now.\n";
    return text;
}

// It returns a value, so it cannot use QVERIFY, which leaves a function with a bare return. Output
// that is not an object gives an empty QJsonObject instead, and the caller's comparison of keys
// then fails, with the raw output in the log to explain why.
QJsonObject parse_object(const QByteArray& out) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(out, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning("not a JSON object: %s", out.constData());
    return document.object();
}

// Comparing the whole list catches an extra key as well as a missing one. The expected lists must
// therefore be written in alphabetical order.
QStringList sorted_keys(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

class TestCliText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dashes_plain_data();
    void dashes_plain();
    void dashes_from_file();
    void dashes_json();
    void check_plain_data();
    void check_plain();
    void check_json_data();
    void check_json();
    void check_assessed();
    void bad_input_data();
    void bad_input();
    void write_failure_is_an_error_data();
    void write_failure_is_an_error();
    void unreadable_standard_input_data();
    void unreadable_standard_input();
    void input_size_limit_data();
    void input_size_limit();
    void file_name_not_utf8_data();
    void file_name_not_utf8();
    void out_of_memory();
    void cleanupTestCase();

private:
    // Lives as long as the test object, so a file made by one slot is still there for later ones.
    // Names must not clash unless sharing is meant, as it is in sized_file.
    QTemporaryDir dir;
    QString sized_file(qint64 size) const;
};

// When a check fails here, Qt Test runs none of the test functions, so a missing program shows as
// one failure and not as many confusing ones.
void TestCliText::initTestCase() {
    QVERIFY(QFile::exists(CLI));
    QVERIFY(dir.isValid());
}

// One removal is enough, because file_name_not_utf8 writes its file under the same name for every
// row.
void TestCliText::cleanupTestCase() {
    // QTemporaryDir cannot name it.
    test_support::remove_raw_named_file(dir.path(), test_support::NON_UTF8_NAME);
}

// A file of `size` zero bytes (sparse, so a big one costs nothing).
QString TestCliText::sized_file(qint64 size) const {
    // The size is part of the name, so callers that ask for the same size share one file:
    // input_size_limit and out_of_memory both get zeros-67108864. A file that exists is not
    // resized again, so no test may write to it.
    const QString path = dir.filePath(QStringLiteral("zeros-%1").arg(size));
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.resize(size);
    return path;
}

void TestCliText::dashes_plain_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // The double space and the space before the exclamation mark are there on purpose. They would
    // be tidied if a dash were removed, so this row shows that text without a dash passes through
    // untouched.
    QTest::addRow("no dash, bytes unchanged")
        << QStringList{"dashes"} << QByteArray("a  b !\r\n") << QByteArray("a  b !\r\n")
        << QByteArray("No em dashes found.\n");
    // One dash is enough to have the whole text tidied: the double space in "c  d" shrinks too,
    // although its line holds no dash.
    QTest::addRow("one dash, CR LF kept, no line feed added")
        << QStringList{"dashes"} << QByteArray("a — b\r\nc  d") << QByteArray("a b\r\nc d")
        << QByteArray("Removed 1 em dash.\n");
    // Dashes with no spaces around them must each leave a space, or the words would run together.
    // The count of 3 also covers the plural of the summary, and the lone "-" stands for standard
    // input.
    QTest::addRow("three dashes from - ")
        << QStringList{"dashes", "-"} << QByteArray("a—b—c—d") << QByteArray("a b c d")
        << QByteArray("Removed 3 em dashes.\n");
    QTest::addRow("empty input") << QStringList{"dashes"} << QByteArray() << QByteArray()
                                 << QByteArray("No em dashes found.\n");
}

// The cleaned text goes to standard output and the summary to standard error, so the two are
// compared separately. A summary that slipped into the text would fail the first comparison.
void TestCliText::dashes_plain() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const test_support::RunResult result = run_cli(args, input);
    QVERIFY(result.finished);
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err);
}

void TestCliText::dashes_from_file() {
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The tabs around the dash collapse with it into one space, and the space before the comma
    // goes: "x", tab, dash, tab, "y ," becomes "x y,".
    file.write("x\t—\ty ,\n");
    // QFile buffers what is written, so the file must be closed before the child opens it, or the
    // child could find it empty.
    file.close();
    const test_support::RunResult result = run_cli({"dashes", path});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, QByteArray("x y,\n"));
    QCOMPARE(result.err, QByteArray("Removed 1 em dash.\n"));
}

// The input holds a quote, a backslash, a line feed and a control character, all of which JSON
// must escape. With --json nothing goes to standard error, because the count is a member of the
// object.
void TestCliText::dashes_json() {
    const test_support::RunResult result =
        run_cli({"dashes", "--json"}, QByteArray("say \"hi\" — \\ ok\n\x01"));
    QCOMPARE(result.exit_code, 0);
    QVERIFY(result.err.isEmpty());
    QVERIFY(result.out.endsWith('\n'));
    // The text itself contains a line feed, so a single raw one in the output, at the very end,
    // shows that the inner one was escaped and the object stays on one line.
    QCOMPARE(result.out.count('\n'), 1);
    const QJsonObject object = parse_object(result.out);
    QCOMPARE(sorted_keys(object), (QStringList{"count", "text"}));
    QCOMPARE(object.value("text").toString(), QStringLiteral("say \"hi\" \\ ok\n\x01"));
    QCOMPARE(object.value("count").toInt(-1), 1);
}

void TestCliText::check_plain_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("out");

    // White space alone counts as no text, so this gets the message for an empty text and not the
    // one for a short text.
    QTest::addRow("empty") << QByteArray(" \n") << QByteArray("There's no text in the box yet.\n");
    QTest::addRow("too short") << QByteArray("Only a few words.")
                               << QByteArray("Not enough text to assess: a meaningful check "
                                             "needs at least ~200 characters (40+ words).\n");
}

void TestCliText::check_plain() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, out);
    const test_support::RunResult result = run_cli({"check"}, input);
    // Having too little to assess is an answer, not an error, so the status stays 0 and the
    // message goes to standard output.
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, out);
    QVERIFY(result.err.isEmpty());
}

void TestCliText::check_json_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("status");

    QTest::addRow("empty") << QByteArray() << QStringLiteral("empty");
    QTest::addRow("too short") << QByteArray("a b c") << QStringLiteral("too_short");
}

void TestCliText::check_json() {
    QFETCH(QByteArray, input);
    QFETCH(QString, status);
    const test_support::RunResult result = run_cli({"check", "--json"}, input);
    QCOMPARE(result.exit_code, 0);
    const QJsonObject object = parse_object(result.out);
    // Without an assessment the object must hold the status alone. The score, level and signals
    // that check_assessed expects may not appear here, not even empty.
    QCOMPARE(sorted_keys(object), QStringList{"status"});
    QCOMPARE(object.value("status").toString(), status);
}

void TestCliText::check_assessed() {
    const test_support::RunResult plain = run_cli({"check"}, all_signals_text());
    QCOMPARE(plain.exit_code, 0);
    QVERIFY(plain.out.startsWith("Heuristic AI-writing check"));
    QVERIFY(plain.out.endsWith("Treat this only as a hint.\n"));
    QVERIFY(plain.out.contains("(score 100/100)"));

    const test_support::RunResult json = run_cli({"check", "--json"}, all_signals_text());
    QCOMPARE(json.exit_code, 0);
    QCOMPARE(json.out.count('\n'), 1);
    const QJsonObject object = parse_object(json.out);
    QCOMPARE(sorted_keys(object), (QStringList{"level", "score", "signals", "status"}));
    QCOMPARE(object.value("status").toString(), QStringLiteral("ok"));
    // The default of -1 is what toInt returns for a missing or non-numeric value, and it can never
    // be mistaken for a real score here.
    QCOMPARE(object.value("score").toInt(-1), 100);
    QCOMPARE(object.value("level").toString(), QStringLiteral("high"));
    const QJsonArray signals = object.value("signals").toArray();
    // The order matters as well as the number, since the next checks read the dash signal at
    // position 0 and the wording signal at position 1.
    QCOMPARE(signals.size(), 6);
    QCOMPARE(signals.first().toString(), QStringLiteral("Heavy em-dash use (15 dashes)"));
    // The 45 is the total for the three quoted words together, not a count for each of them.
    QCOMPARE(signals.at(1).toString(),
             QStringLiteral(
                 R"(AI-associated wording: "delve", "tapestry", "myriad" (45 occurrence(s)))"));
}

void TestCliText::bad_input_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    const QString invalid = dir.filePath(QStringLiteral("invalid.txt"));
    // The offset in the expected message counts bytes: "h" takes one, "é" two and "llo" three, so
    // the bad byte 0xC0 stands at 6, though only five characters come before it. The QFile closes
    // when this function returns, before a child reads the file.
    QFile file(invalid);
    if (file.open(QIODevice::WriteOnly))
        file.write("héllo\xC0\xAFx");

    QTest::addRow("missing file") << QStringList{"dashes", missing} << QByteArray()
                                  << QStringLiteral("cannot read ") + missing;
    // 0xC3 opens a two-byte sequence, but "(" cannot continue it. The offset reported is that of
    // the opening byte, 2, and not that of the byte that broke the sequence.
    QTest::addRow("invalid UTF-8 on standard input")
        << QStringList{"check"} << QByteArray("ab\xC3(")
        << QStringLiteral("standard input is not valid UTF-8 (invalid byte at offset 2)");
    QTest::addRow("invalid UTF-8 in a file")
        << QStringList{"dashes", "--json", invalid} << QByteArray()
        << invalid + QStringLiteral(" is not valid UTF-8 (invalid byte at offset 6)");
    QTest::addRow("folder as FILE") << QStringList{"check", dir.path()} << QByteArray()
                                    << QStringLiteral("cannot read ") + dir.path();
    QTest::addRow("unknown option") << QStringList{"check", "--yaml"} << QByteArray()
                                    << QStringLiteral("unknown option for check: --yaml");
    // Neither file is ever created, yet the error is about their number: the arguments are judged
    // before a file is opened.
    QTest::addRow("two files") << QStringList{"dashes", "a.txt", "b.txt"} << QByteArray()
                               << QStringLiteral("dashes takes at most one FILE");
}

void TestCliText::bad_input() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    const test_support::RunResult result = run_cli(args, input);
    QVERIFY(result.finished);
    QCOMPARE(result.exit_code, 2);
    QVERIFY(result.out.isEmpty());
    const QString err = QString::fromUtf8(result.err);
    QVERIFY2(err.startsWith(QStringLiteral("tarnbeck-cli: ")) && err.contains(message),
             qPrintable(err));
    // Exactly one line feed means one line of error, with no usage text after it and no second
    // complaint. The message column need only be part of that line.
    QCOMPARE(err.count('\n'), 1);
}

// Output that cannot be written is an error (status 1, said on standard
// error when that still works), for every command; a command that failed
// already keeps its own status.
void TestCliText::write_failure_is_an_error_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("stderr_full"); // else standard output is full
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("out"); // what stdout gets when stderr is the full one

    const QByteArray no_stdout("cannot write to standard output: No space left on device");
    QTest::addRow("check") << QStringList{"check"} << all_signals_text() << false << 1 << no_stdout
                           << QByteArray();
    QTest::addRow("check --json") << QStringList{"check", "--json"} << all_signals_text() << false
                                  << 1 << no_stdout << QByteArray();
    QTest::addRow("dashes") << QStringList{"dashes"} << QByteArray("a — b") << false << 1
                            << no_stdout << QByteArray();
    QTest::addRow("dashes --json") << QStringList{"dashes", "--json"} << QByteArray("a — b")
                                   << false << 1 << no_stdout << QByteArray();
    // The cleaned text still arrives whole on standard output, but losing the summary makes the
    // run a failure. The message is empty because the stream that would carry it is the full one.
    QTest::addRow("dashes: its summary lost on stderr")
        << QStringList{"dashes"} << QByteArray("a — b") << true << 1 << QByteArray()
        << QByteArray("a b");
    QTest::addRow("spell") << QStringList{"spell", "becuase"} << QByteArray() << false << 1
                           << no_stdout << QByteArray();
    QTest::addRow("--help") << QStringList{"--help"} << QByteArray() << false << 1 << no_stdout
                            << QByteArray();
    QTest::addRow("--version") << QStringList{"--version"} << QByteArray() << false << 1
                               << no_stdout << QByteArray();
    // Standard output is full here too, but a usage error writes nothing to it, so the status
    // stays 2 and the message arrives on standard error.
    QTest::addRow("bad usage keeps status 2")
        << QStringList{"check", "--yaml"} << QByteArray() << false << 2
        << QByteArray("unknown option for check: --yaml") << QByteArray();
    QTest::addRow("bad usage, stderr full: status 2 alone")
        << QStringList{"check", "--yaml"} << QByteArray() << true << 2 << QByteArray()
        << QByteArray();
}

void TestCliText::write_failure_is_an_error() {
    const QString full = test_support::device_for_test(dir.path(), QStringLiteral("full"), 1, 7);
    if (full.isEmpty())
        QSKIP("no full device on this system");
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(bool, stderr_full);
    QFETCH(int, status);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, out);
    QProcess process;
    // Only one stream goes to the full device. The other stays a pipe, which is how the test can
    // still read what the child said there.
    if (stderr_full)
        process.setStandardErrorFile(full);
    else
        process.setStandardOutputFile(full);
    process.start(CLI, args);
    QVERIFY(process.waitForStarted());
    process.write(input);
    // Closing the channel gives the child its end of input once the bytes are sent. Without it, a
    // command that reads standard input would wait for more until the wait below times out.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished());
    // Checked before the exit code, which means nothing if the child was ended by a signal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    if (stderr_full) {
        QCOMPARE(process.readAllStandardOutput(), out);
    } else {
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.startsWith("tarnbeck-cli: ") && err.contains(message), err.constData());
    }
}

// A read that fails is not the end of the text: status 2, the reason named.
void TestCliText::unreadable_standard_input_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");

    // The test opens /proc/self/mem for the child, so the child reads the
    // test's own memory from address 0, which is never mapped.
    QTest::addRow("read error, dashes") << "dashes"
                                        << "/proc/self/mem"
                                        << "cannot read standard input: Input/output error";
    QTest::addRow("read error, check") << "check"
                                       << "/proc/self/mem"
                                       << "cannot read standard input: Input/output error";
    // On Linux a folder can be opened for reading and only the read itself fails, so this reaches
    // the same path as the read errors above, with another reason.
    QTest::addRow("a folder") << "dashes" << dir.path()
                              << "cannot read standard input: Is a directory";
}

void TestCliText::unreadable_standard_input() {
    QFETCH(QString, command);
    QFETCH(QString, source);
    QFETCH(QString, message);
    // Skips only the current row: where there is no /proc, the folder row still runs.
    if (!QFile::exists(source))
        QSKIP("no such file on this system");
    QProcess process;
    process.setStandardInputFile(source);
    process.start(CLI, {command});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("tarnbeck-cli: ") + message + u'\n');
}

// 64 MiB, the documented limit, is read; one byte more is refused, also
// from a source that never ends.
void TestCliText::input_size_limit_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("source"); // standard input, if not empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");

    // 64 shifted left by 20 is 67,108,864 bytes. The file one byte over, 67,108,865, pins the
    // exact edge, so a limit that is off by one fails either there or in the rows at the limit.
    constexpr qint64 LIMIT = qint64{64} << 20;
    const QString over = QStringLiteral(" holds more than 64 MiB, the most tarnbeck-cli reads\n");
    const QString at_limit = sized_file(LIMIT);
    const QString beyond = sized_file(LIMIT + 1);
    // An endless source; none on this system skips the function.
    const QString zero = test_support::device_for_test(dir.path(), QStringLiteral("zero"), 1, 5);
    QTest::addRow("endless standard input")
        << QStringList{"check"} << zero << 2
        << QStringLiteral("tarnbeck-cli: standard input") + over;
    // A device reports a size of 0, so looking at the file size would let this through. The limit
    // has to be applied to the bytes as they are read.
    QTest::addRow("endless FILE") << QStringList{"dashes", zero} << QString() << 2
                                  << QStringLiteral("tarnbeck-cli: ") + zero + over;
    QTest::addRow("FILE one byte over")
        << QStringList{"check", beyond} << QString() << 2 << "tarnbeck-cli: " + beyond + over;
    QTest::addRow("standard input one byte over")
        << QStringList{"dashes", "--json"} << beyond << 2
        << QStringLiteral("tarnbeck-cli: standard input") + over;
    QTest::addRow("FILE at the limit")
        << QStringList{"check", at_limit} << QString() << 0 << QString();
    QTest::addRow("standard input at the limit")
        << QStringList{"check"} << at_limit << 0 << QString();
}

void TestCliText::input_size_limit() {
    QFETCH(QStringList, args);
    QFETCH(QString, source);
    QFETCH(int, status);
    QFETCH(QString, err);
    // This must come before the child starts. With no device the source of the first row would be
    // empty, the child's standard input would stay an open pipe, and the run would last until the
    // timeout.
    if (test_support::device_for_test(dir.path(), QStringLiteral("zero"), 1, 5).isEmpty())
        QSKIP("no zero device on this system");
    QProcess process;
    if (!source.isEmpty())
        process.setStandardInputFile(source);
    process.start(CLI, args);
    // 64 MiB read whole takes seconds, and far longer under the sanitizers
    // on a loaded machine: wait generously, never forever.
    QVERIFY(process.waitForFinished(300000));
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), err);
    // Zero bytes are valid UTF-8, so a file at the limit passes the decoding and reaches the
    // check, which finds too little to assess. A refused input must leave standard output empty.
    const QByteArray out = process.readAllStandardOutput();
    if (status == 0)
        QCOMPARE(out, QByteArray("Not enough text to assess: a meaningful check needs at least "
                                 "~200 characters (40+ words).\n"));
    else
        QCOMPARE(out, QByteArray());
}

// A name is used as the bytes given, valid UTF-8 or not.
void TestCliText::file_name_not_utf8_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // The name is not in the args column because a QString cannot hold bytes that are not UTF-8
    // without changing them. The test function adds it as raw bytes.
    const QByteArray name = test_support::NON_UTF8_NAME;
    QTest::addRow("dashes") << QStringList{"dashes"} << QByteArray("a — b") << 0
                            << QByteArray("a b") << QByteArray("Removed 1 em dash.\n");
    QTest::addRow("check") << QStringList{"check", "--json"} << QByteArray("a b c") << 0
                           << QByteArray("{\"status\": \"too_short\"}\n") << QByteArray();
    // Standard error is compared as bytes here, not through QString::fromUtf8 as in bad_input,
    // since that would replace the bytes of the name that this row is about.
    QTest::addRow("named in an error byte for byte")
        << QStringList{"check"} << QByteArray("ab\xff") << 2 << QByteArray()
        << "tarnbeck-cli: " + name + " is not valid UTF-8 (invalid byte at offset 2)\n";
}

void TestCliText::file_name_not_utf8() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const QByteArray name = test_support::NON_UTF8_NAME;
    QVERIFY(test_support::write_raw_named_file(dir.path(), name, content));
    const test_support::RunResult result =
        test_support::run_with_raw_argument(CLI, args, name, dir.path());
    QVERIFY(result.finished);
    QCOMPARE(result.exit_code, status);
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err);
}

// Memory running out is said, not an abort: 64 MiB of text, the most that
// is read, needs four times that decoded, more than the 200 MB of address
// space the child gets (its libraries take about 70 MB).
void TestCliText::out_of_memory() {
    if (UNDER_ADDRESS_SANITIZER)
        QSKIP("the address sanitizer reserves far more address space than the limit");
    // The shell hands the words after its script on as "$0" and "$1", here the program and the
    // file. The limit is in KiB, so 200000 is 204,800,000 bytes, while the decoded text needs
    // 268,435,456. The && keeps the program from running without a limit if ulimit fails, and exec
    // puts it in the shell's place, so the status and output are its own.
    const test_support::RunResult result = test_support::run(
        QStringLiteral("/bin/sh"),
        {"-c", R"(ulimit -v 200000 && exec "$0" check "$1")", CLI, sized_file(qint64{64} << 20)});
    QVERIFY(result.finished);
    // The status is 1 and not 2 because the input itself is acceptable: its size is exactly at the
    // limit.
    QCOMPARE(result.exit_code, 1);
    QCOMPARE(result.err, QByteArray("tarnbeck-cli: out of memory\n"));
    QCOMPARE(result.out, QByteArray());
}

// Needs no display, as it creates a QCoreApplication. The moc include after it is required because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCliText)
#include "test_cli_text.moc"
