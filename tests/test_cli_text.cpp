// The "dashes" and "check" commands of tarnbeck-cli, run as a child process.
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString CLI = QStringLiteral(TARNBECK_CLI_PATH);

test_support::RunResult run_cli(const QStringList& args, const QByteArray& input = {}) {
    return test_support::run(CLI, args, QProcessEnvironment::systemEnvironment(), input);
}

// A text that fires every check of the analysis.
QByteArray all_signals_text() {
    QByteArray text;
    for (int k = 0; k < 15; ++k)
        text += "- Alpha, beta, and gamma delve tapestry myriad sit here — now.\n";
    return text;
}

QJsonObject parse_object(const QByteArray& out) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(out, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning("not a JSON object: %s", out.constData());
    return document.object();
}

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
    void write_failure_is_an_error();

private:
    QTemporaryDir dir;
};

void TestCliText::initTestCase() {
    QVERIFY(QFile::exists(CLI));
    QVERIFY(dir.isValid());
}

void TestCliText::dashes_plain_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::addRow("no dash, bytes unchanged")
        << QStringList{"dashes"} << QByteArray("a  b !\r\n") << QByteArray("a  b !\r\n")
        << QByteArray("No em dashes found.\n");
    QTest::addRow("one dash, CR LF kept, no line feed added")
        << QStringList{"dashes"} << QByteArray("a — b\r\nc  d") << QByteArray("a b\r\nc d")
        << QByteArray("Removed 1 em dash.\n");
    QTest::addRow("three dashes from - ")
        << QStringList{"dashes", "-"} << QByteArray("a—b—c—d") << QByteArray("a b c d")
        << QByteArray("Removed 3 em dashes.\n");
    QTest::addRow("empty input") << QStringList{"dashes"} << QByteArray() << QByteArray()
                                 << QByteArray("No em dashes found.\n");
}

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
    file.write("x\t—\ty ,\n");
    file.close();
    const test_support::RunResult result = run_cli({"dashes", path});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, QByteArray("x y,\n"));
    QCOMPARE(result.err, QByteArray("Removed 1 em dash.\n"));
}

void TestCliText::dashes_json() {
    const test_support::RunResult result =
        run_cli({"dashes", "--json"}, QByteArray("say \"hi\" — \\ ok\n\x01"));
    QCOMPARE(result.exit_code, 0);
    QVERIFY(result.err.isEmpty());
    QVERIFY(result.out.endsWith('\n'));
    QCOMPARE(result.out.count('\n'), 1);
    const QJsonObject object = parse_object(result.out);
    QCOMPARE(sorted_keys(object), (QStringList{"count", "text"}));
    QCOMPARE(object.value("text").toString(), QStringLiteral("say \"hi\" \\ ok\n\x01"));
    QCOMPARE(object.value("count").toInt(-1), 1);
}

void TestCliText::check_plain_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("out");

    QTest::addRow("empty") << QByteArray(" \n") << QByteArray("There's no text in the box yet.\n");
    QTest::addRow("too short") << QByteArray("Only a few words.")
                               << QByteArray("Not enough text to assess: a meaningful check "
                                             "needs at least ~200 characters (40+ words).\n");
}

void TestCliText::check_plain() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, out);
    const test_support::RunResult result = run_cli({"check"}, input);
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
    QCOMPARE(object.value("score").toInt(-1), 100);
    QCOMPARE(object.value("level").toString(), QStringLiteral("high"));
    const QJsonArray signals = object.value("signals").toArray();
    QCOMPARE(signals.size(), 6);
    QCOMPARE(signals.first().toString(), QStringLiteral("Heavy em-dash use (15 dashes)"));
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
    QFile file(invalid);
    if (file.open(QIODevice::WriteOnly))
        file.write("héllo\xC0\xAFx");

    QTest::addRow("missing file") << QStringList{"dashes", missing} << QByteArray()
                                  << QStringLiteral("cannot read ") + missing;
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
    QCOMPARE(err.count('\n'), 1);
}

void TestCliText::write_failure_is_an_error() {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(CLI, {"check"});
    QVERIFY(process.waitForStarted());
    process.write(all_signals_text());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("cannot write to standard output"));
}

QTEST_GUILESS_MAIN(TestCliText)
#include "test_cli_text.moc"
