// tarnbeck-cli ocr with the fake Tesseract: output forms and exit status.
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString CLI = QStringLiteral(TARNBECK_CLI_PATH);
const QString FAKE = QStringLiteral(TARNBECK_FAKES_DIR "/fake-tesseract.sh");

} // namespace

class TestOcrCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void ocr_command_data();
    void ocr_command();
    void output_failure_data();
    void output_failure();
    void file_name_not_utf8_data();
    void file_name_not_utf8();
    void cleanupTestCase();

private:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }
};

void TestOcrCli::initTestCase() {
    QVERIFY(temp.isValid());
    // The fake answers "size N" for an image of N bytes: 10 x 10 becomes
    // 40 x 40 (13 header bytes + 1600), 20 x 10 becomes 80 x 40.
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::white);
    QVERIFY(small.save(path(QStringLiteral("small.png"))));
    QImage wide(20, 10, QImage::Format_RGB32);
    wide.fill(Qt::black);
    QVERIFY(wide.save(path(QStringLiteral("wide.png"))));
    QFile text(path(QStringLiteral("notes.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not an image\n");
    QDir().mkpath(path(QStringLiteral("empty-path")));
}

void TestOcrCli::ocr_command_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("tesseract");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QStringList>("in_err");
    QTest::addColumn<QStringList>("settings"); // NAME=VALUE for the fake

    const QString small = path(QStringLiteral("small.png"));
    const QString wide = path(QStringLiteral("wide.png"));
    const QString missing = path(QStringLiteral("missing.png"));
    const QString notes = path(QStringLiteral("notes.png"));
    QTest::addRow("one image: its text")
        << QStringList{"ocr", small} << true << 0 << QByteArray("size 1613\n") << QStringList{}
        << QStringList{};
    QTest::addRow("several images: each text and a blank line, in order")
        << QStringList{"ocr", small, wide, small} << true << 0
        << QByteArray("size 1613\n\nsize 3213\n\nsize 1613\n\n") << QStringList{} << QStringList{};
    QTest::addRow("--json: one object per line")
        << QStringList{"ocr", "--json", small, wide} << true << 0
        << (R"({"file": ")" + small.toUtf8() + R"(", "text": "size 1613"})" + "\n" +
            R"({"file": ")" + wide.toUtf8() + R"(", "text": "size 3213"})" + "\n")
        << QStringList{} << QStringList{};
    QTest::addRow("unreadable files named, the others still recognised")
        << QStringList{"ocr", missing, small, notes, wide} << true << 2
        << QByteArray("size 1613\n\nsize 3213\n\n") << QStringList{missing, notes} << QStringList{};
    QTest::addRow("no Tesseract: the not-found message")
        << QStringList{"ocr", small} << false << 1 << QByteArray()
        << QStringList{"Tesseract OCR was not found on this computer.", "TESSERACT_CMD"}
        << QStringList{};
    QTest::addRow("no images: usage error")
        << QStringList{"ocr"} << true << 2 << QByteArray() << QStringList{"ocr"} << QStringList{};
    QTest::addRow("unknown option: usage error")
        << QStringList{"ocr", "--fast", small} << true << 2 << QByteArray() << QStringList{"--fast"}
        << QStringList{};
    QTest::addRow("Tesseract fails: file and error named, status 1")
        << QStringList{"ocr", small} << true << 1 << QByteArray()
        << QStringList{small, "exit status 4", "boom"}
        << QStringList{"FAKE_TESSERACT_EXIT=4", "FAKE_TESSERACT_STDERR=boom"};
}

void TestOcrCli::ocr_command() {
    QFETCH(QStringList, args);
    QFETCH(bool, tesseract);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QStringList, in_err);
    QFETCH(QStringList, settings);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FAKE_TESSERACT_ECHO_SIZE"), QStringLiteral("1"));
    if (tesseract) {
        env.insert(QStringLiteral("TESSERACT_CMD"), FAKE);
    } else {
        env.remove(QStringLiteral("TESSERACT_CMD"));
        env.insert(QStringLiteral("PATH"), path(QStringLiteral("empty-path")));
    }
    for (const QString& setting : settings)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    const auto result = test_support::run(CLI, args, env);
    QVERIFY(result.finished);
    QCOMPARE(result.exit_code, status);
    QCOMPARE(result.out, out);
    for (const QString& part : in_err)
        QVERIFY2(result.err.contains(part.toUtf8()), result.err.constData());
}

void TestOcrCli::cleanupTestCase() {
    // QTemporaryDir cannot name it.
    test_support::remove_raw_named_file(temp.path(), test_support::NON_UTF8_NAME);
}

// Text that cannot be written is an error, not a success.
void TestOcrCli::output_failure_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addRow("plain") << QStringList{};
    QTest::addRow("--json") << QStringList{"--json"};
}

void TestOcrCli::output_failure() {
    QFETCH(QStringList, options);
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSERACT_CMD"), FAKE);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(CLI,
                  QStringList{"ocr"} + options + QStringList{path(QStringLiteral("small.png"))});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("tarnbeck-cli: cannot write to standard output"), err.constData());
}

// An image is opened by the bytes of its name, valid UTF-8 or not.
void TestOcrCli::file_name_not_utf8_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addRow("recognised") << true << 0 << QByteArray("size 1613\n");
    QTest::addRow("missing, named byte for byte") << false << 2 << QByteArray();
}

void TestOcrCli::file_name_not_utf8() {
    QFETCH(bool, exists);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    const QByteArray name = test_support::NON_UTF8_NAME;
    test_support::remove_raw_named_file(temp.path(), name);
    if (exists) {
        QFile small(path(QStringLiteral("small.png")));
        QVERIFY(small.open(QIODevice::ReadOnly));
        QVERIFY(test_support::write_raw_named_file(temp.path(), name, small.readAll()));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSERACT_CMD"), FAKE);
    env.insert(QStringLiteral("FAKE_TESSERACT_ECHO_SIZE"), QStringLiteral("1"));
    const test_support::RunResult result =
        test_support::run_with_raw_argument(CLI, {"ocr"}, name, temp.path(), env);
    QVERIFY(result.finished);
    QCOMPARE(result.exit_code, status);
    QCOMPARE(result.out, out);
    if (!exists)
        QVERIFY2(result.err.contains("tarnbeck-cli: " + name + ": cannot read image"),
                 result.err.constData());
}

QTEST_GUILESS_MAIN(TestOcrCli)
#include "test_ocr_cli.moc"
