// tarnbeck-cli ocr with the fake Tesseract: output forms and exit status;
// and with the real one, images drawn on a transparent background.
#include "fake_tesseract.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Both paths come from macros set by the build. They have to expand to string literals, since the
// second is joined to its file name at compile time.
const QString CLI = QStringLiteral(TARNBECK_CLI_PATH);
const QString FAKE = QStringLiteral(TARNBECK_FAKES_DIR "/fake-tesseract.sh");

} // namespace

// Every test starts the real command-line program as a child process and judges it by its exit
// status, standard output and standard error. The images come from initTestCase(), which Qt Test
// runs before any data function, so the rows can name them by path. Tests are steered through the
// child's environment: TESSERACT_CMD chooses which Tesseract is run, and the FAKE_TESSERACT_
// variables tell the fake how to behave.
class TestOcrCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void ocr_command_data();
    void ocr_command();
    void stuck_tesseract_is_stopped_data();
    void stuck_tesseract_is_stopped();
    void transparent_background_data();
    void transparent_background();
    void output_failure_data();
    void output_failure();
    void file_name_not_utf8_data();
    void file_name_not_utf8();
    void cleanupTestCase();

private:
    // One folder serves all tests and is removed with the object, so a file written by one test is
    // still there for the next.
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }
};

// A failure here keeps the test functions from running, so they can rely on the images being
// there.
void TestOcrCli::initTestCase() {
    QVERIFY(temp.isValid());
    // The fake answers "size N" for an image of N bytes: 10 x 10 becomes
    // 40 x 40, 60 x 60 with its border (13 header bytes + 3600); 20 x 10
    // becomes 80 x 40, then 100 x 60 (14 + 6000).
    QImage small(10, 10, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is saved.
    small.fill(Qt::white);
    QVERIFY(small.save(path(QStringLiteral("small.png"))));
    QImage wide(20, 10, QImage::Format_RGB32);
    wide.fill(Qt::black);
    QVERIFY(wide.save(path(QStringLiteral("wide.png"))));
    // Beyond Qt's own 128 MiB guard on reading an image (in 32-bit pixels):
    // a desktop of 7680 x 4800, and 7000 x 5000.
    for (const QSize size : {QSize(7680, 4800), QSize(7000, 5000)}) {
        // 7680 x 4800 x 4 bytes is 147,456,000 and 7000 x 5000 x 4 is 140,000,000, both above the
        // guard's 134,217,728.
        QImage large(size, QImage::Format_RGB32);
        large.fill(Qt::white);
        // PNG is lossless, so the quality of 80 affects only how hard the file is compressed, not
        // its pixels.
        QVERIFY(
            large.save(path(QStringLiteral("large-%1x%2.png").arg(size.width()).arg(size.height())),
                       "PNG", 80));
    }
    // The name promises an image but the content is text, so this file exists and opens yet cannot
    // be decoded, unlike missing.png, which is never created.
    QFile text(path(QStringLiteral("notes.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not an image\n");
    // Stays empty: as the whole PATH it gives a search for Tesseract nothing to find.
    QDir().mkpath(path(QStringLiteral("empty-path")));
}

void TestOcrCli::ocr_command_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("tesseract");
    // The rows expect 0 when every image was recognised, 1 when Tesseract is absent or fails, and
    // 2 for wrong usage or an image that cannot be read.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    // Each entry only has to occur somewhere in standard error, while `out` has to match byte for
    // byte.
    QTest::addColumn<QStringList>("in_err");
    QTest::addColumn<QStringList>("settings"); // NAME=VALUE for the fake

    const QString small = path(QStringLiteral("small.png"));
    const QString wide = path(QStringLiteral("wide.png"));
    const QString missing = path(QStringLiteral("missing.png"));
    const QString notes = path(QStringLiteral("notes.png"));
    QTest::addRow("one image: its text")
        << QStringList{"ocr", small} << true << 0 << QByteArray("size 3613\n") << QStringList{}
        << QStringList{};
    // The blank line follows every text, the last one too, but a single image gets none. The small
    // image comes twice to show that repeats are kept and the order is that of the arguments.
    QTest::addRow("several images: each text and a blank line, in order")
        << QStringList{"ocr", small, wide, small} << true << 0
        << QByteArray("size 3613\n\nsize 6014\n\nsize 3613\n\n") << QStringList{} << QStringList{};
    QTest::addRow("--json: one object per line")
        << QStringList{"ocr", "--json", small, wide} << true << 0
        << (R"({"file": ")" + small.toUtf8() + R"(", "text": "size 3613"})" + "\n" +
            R"({"file": ")" + wide.toUtf8() + R"(", "text": "size 6014"})" + "\n")
        << QStringList{} << QStringList{};
    // The two bad files stand before and between the good ones, so stopping at the first error
    // would lose text. They leave no gap in the output but still turn the status into 2.
    QTest::addRow("unreadable files named, the others still recognised")
        << QStringList{"ocr", missing, small, notes, wide} << true << 2
        << QByteArray("size 3613\n\nsize 6014\n\n") << QStringList{missing, notes} << QStringList{};
    // With its 10-pixel border, in bytes of PGM: 7700 x 4820 + a 17-byte header.
    QTest::addRow("7680 x 4800, over Qt's image guard: its text")
        << QStringList{"ocr", path(QStringLiteral("large-7680x4800.png"))} << true << 0
        << QByteArray("size 37114017\n") << QStringList{} << QStringList{};
    // With the border 7020 x 5020 = 35,240,400 bytes, and 17 more for the header.
    QTest::addRow("7000 x 5000, over Qt's image guard: its text")
        << QStringList{"ocr", path(QStringLiteral("large-7000x5000.png"))} << true << 0
        << QByteArray("size 35240417\n") << QStringList{} << QStringList{};
    QTest::addRow("no Tesseract: the not-found message")
        << QStringList{"ocr", small} << false << 1 << QByteArray()
        << QStringList{"Tesseract OCR was not found on this computer.", "TESSERACT_CMD"}
        << QStringList{};
    QTest::addRow("no images: usage error")
        << QStringList{"ocr"} << true << 2 << QByteArray() << QStringList{"ocr"} << QStringList{};
    // The image itself is fine, so the empty output shows that nothing is recognised once the
    // options are wrong.
    QTest::addRow("unknown option: usage error")
        << QStringList{"ocr", "--fast", small} << true << 2 << QByteArray() << QStringList{"--fast"}
        << QStringList{};
    QTest::addRow("--timeout with a value: accepted")
        << QStringList{"ocr", "--timeout", "30", small} << true << 0 << QByteArray("size 3613\n")
        << QStringList{} << QStringList{};
    QTest::addRow("--timeout=SECONDS: accepted")
        << QStringList{"ocr", "--timeout=30", "--json", small} << true << 0
        << (R"({"file": ")" + small.toUtf8() + R"(", "text": "size 3613"})" + "\n") << QStringList{}
        << QStringList{};
    // Zero, a negative number, a fraction, a word, an empty value, and 86401, which is one second
    // more than a day.
    for (const char* bad : {"0", "-1", "1.5", "soon", "", "86401"})
        QTest::addRow("--timeout %s: usage error", bad)
            << QStringList{"ocr", "--timeout", bad, small} << true << 2 << QByteArray()
            << QStringList{"--timeout needs a whole number of seconds"} << QStringList{};
    // The option stands last, so there is no argument left to take as its value; the message
    // differs from the one for a bad value.
    QTest::addRow("--timeout without its value: usage error")
        << QStringList{"ocr", small, "--timeout"} << true << 2 << QByteArray()
        << QStringList{"--timeout needs a number of seconds"} << QStringList{};
    // No such file exists, so the status is 2, as it would be for a usage error; only the message
    // shows that the argument was taken as a file name.
    QTest::addRow("after --, --timeout is a file name")
        << QStringList{"ocr", "--", "--timeout"} << true << 2 << QByteArray()
        << QStringList{"--timeout: cannot read image"} << QStringList{};
    // Exit status 4 belongs to the fake and is quoted in the message; the program itself ends with
    // 1.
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
        // The variable may be set where the tests run, and would then lead the program to a
        // Tesseract after all.
        env.remove(QStringLiteral("TESSERACT_CMD"));
        env.insert(QStringLiteral("PATH"), path(QStringLiteral("empty-path")));
    }
    // Splits at the first "=" only: "A=b=c" would set A to "b=c".
    for (const QString& setting : settings)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    const auto result = test_support::run(CLI, args, env);
    // Checked first, because the exit status means nothing for a process that did not end.
    QVERIFY(result.finished);
    QCOMPARE(result.exit_code, status);
    QCOMPARE(result.out, out);
    for (const QString& part : in_err)
        QVERIFY2(result.err.contains(part.toUtf8()), result.err.constData());
}

void TestOcrCli::stuck_tesseract_is_stopped_data() {
    QTest::addColumn<QString>("fake");
    QTest::addRow("never reads its image") << "tesseract-never-reads.sh";
    QTest::addRow("reads, then never answers") << "tesseract-reads-then-hangs.sh";
}

void TestOcrCli::stuck_tesseract_is_stopped() {
    QFETCH(QString, fake);
    // Named after the fake, so each row counts only the starts of its own runs.
    const QString log = path(fake + QStringLiteral(".log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSERACT_CMD"), QStringLiteral(TARNBECK_FAKES_DIR "/") + fake);
    env.insert(QStringLiteral("FAKE_TESSERACT_LOG"), log);
    const QString small = path(QStringLiteral("small.png"));
    // The same image twice, with one second allowed for each, has to give two separate failures.
    const auto result = test_support::run(CLI, {"ocr", "--timeout", "1", small, small}, env);
    QVERIFY(result.finished);
    QCOMPARE(result.exit_code, 1);
    QCOMPARE(result.out, QByteArray());
    // Each image fails on its own, and says why.
    const QByteArray line =
        "tarnbeck-cli: " + small.toUtf8() + ": Tesseract OCR did not finish within 1 second\n";
    // Compared whole, so any further message would fail the test too.
    QCOMPARE(result.err, line + line);
    // Both images' runs and the one waiting for a third: all of them gone.
    const QList<QByteArray> starts = fake_tesseract::log_lines(log, "start");
    // Without this an empty log would let the loop below pass without checking anything. It is a
    // minimum because the run waiting for a third image may be logged as well.
    QVERIFY2(starts.size() >= 2, qPrintable(QString::number(starts.size())));
    for (const QByteArray& start : starts)
        QVERIFY2(!fake_tesseract::process_exists(fake_tesseract::field(start, "pid").toLongLong()),
                 start.constData());
}

void TestOcrCli::transparent_background_data() {
    QTest::addColumn<QColor>("ink");
    // Transparent pixels hold black here: dark text with its alpha dropped
    // sits on black and reads as nothing.
    QTest::addRow("black text on transparent") << QColor(Qt::black);
    QTest::addRow("white text on transparent") << QColor(Qt::white);
    QTest::addRow("dark red text on transparent") << QColor(0x80, 0x10, 0x10);
}

void TestOcrCli::transparent_background() {
    QFETCH(QColor, ink);
    const QString tesseract = test_support::find_program(QStringLiteral("tesseract"));
    TARNBECK_REQUIRE(!tesseract.isEmpty(), QStringLiteral("tesseract"));
    const QString sentence = QStringLiteral("Invoices are due within thirty days");
    // QColor::name() gives "#801010" for the dark red; without its "#" the file becomes
    // transparent-801010.png, one for each ink.
    const QString file = path(QStringLiteral("transparent-%1.png").arg(ink.name().mid(1)));
    QVERIFY(test_support::text_on_transparent(sentence, ink, {560, 60}, 24).save(file));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSERACT_CMD"), tesseract);
    const auto result = test_support::run(CLI, {QStringLiteral("ocr"), file}, env);
    QVERIFY(result.finished);
    QCOMPARE(result.exit_code, 0);
    // simplified() drops the final newline and turns each run of white space into one space, so
    // line breaks do not matter but every letter does.
    QCOMPARE(QString::fromUtf8(result.out).simplified(), sentence);
}

// The "missing" row of file_name_not_utf8() already removes this file, but a run of the
// "recognised" row alone leaves it behind.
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
    // On Linux the character device 1, 7 is /dev/full, where every write fails for lack of space.
    // An empty path means there is none to use, and the test is skipped.
    const QString full = test_support::device_for_test(temp.path(), QStringLiteral("full"), 1, 7);
    if (full.isEmpty())
        QSKIP("no full device on this system");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSERACT_CMD"), FAKE);
    QProcess process;
    process.setProcessEnvironment(env);
    // Has to be set before start(). Standard error stays a pipe, so the message can still be read
    // below.
    process.setStandardOutputFile(full);
    process.start(CLI,
                  QStringList{"ocr"} + options + QStringList{path(QStringLiteral("small.png"))});
    QVERIFY(process.waitForFinished());
    // The fake recognises the image without trouble, so this 1 comes from the failed write alone.
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("tarnbeck-cli: cannot write to standard output"), err.constData());
}

// An image is opened by the bytes of its name, valid UTF-8 or not.
void TestOcrCli::file_name_not_utf8_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addRow("recognised") << true << 0 << QByteArray("size 3613\n");
    QTest::addRow("missing, named byte for byte") << false << 2 << QByteArray();
}

void TestOcrCli::file_name_not_utf8() {
    QFETCH(bool, exists);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    const QByteArray name = test_support::NON_UTF8_NAME;
    // Removes what an earlier row left, so that the file is truly absent in the "missing" row.
    test_support::remove_raw_named_file(temp.path(), name);
    if (exists) {
        // An exact copy of small.png, hence the same "size 3613" as in ocr_command_data().
        QFile small(path(QStringLiteral("small.png")));
        QVERIFY(small.open(QIODevice::ReadOnly));
        QVERIFY(test_support::write_raw_named_file(temp.path(), name, small.readAll()));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSERACT_CMD"), FAKE);
    env.insert(QStringLiteral("FAKE_TESSERACT_ECHO_SIZE"), QStringLiteral("1"));
    // The argument lists used elsewhere hold QStrings, which cannot carry bytes that are not valid
    // UTF-8, so the name is passed as raw bytes.
    const test_support::RunResult result =
        test_support::run_with_raw_argument(CLI, {"ocr"}, name, temp.path(), env);
    QVERIFY(result.finished);
    QCOMPARE(result.exit_code, status);
    QCOMPARE(result.out, out);
    // The name has to come back with its bytes unchanged, not with replacement characters.
    if (!exists)
        QVERIFY2(result.err.contains("tarnbeck-cli: " + name + ": cannot read image"),
                 result.err.constData());
}

QTEST_MAIN(TestOcrCli) // drawing text needs the GUI application
#include "test_ocr_cli.moc"
