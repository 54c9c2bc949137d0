// Text recognition without a real Tesseract: the search for the program,
// the preprocessing, and the runs against the fake in tests/fakes.
#include "fake_tesseract.h"
#include "ocr_engine/engine.h"
#include "ocr_engine/pipeline.h"
#include "recognise_now.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <random>

using namespace ocr_engine;
using namespace recognise_now;
using namespace fake_tesseract;
using test_support::set_env;

namespace {

// TARNBECK_FAKES_DIR must expand to a narrow string literal, because the path is built by joining
// neighbouring literals inside QStringLiteral.
const QString FAKE = QStringLiteral(TARNBECK_FAKES_DIR "/fake-tesseract.sh");
const QString NEVER_READS = QStringLiteral(TARNBECK_FAKES_DIR "/tesseract-never-reads.sh");
// With FAKE_TESSERACT_SLEEP set, the same script does answer: the cancel test sets 0 and the event
// loop test 1 to get FAKE_TESSERACT_TEXT back from it.
const QString READS_THEN_HANGS =
    QStringLiteral(TARNBECK_FAKES_DIR "/tesseract-reads-then-hangs.sh");
const QString ENDLESS = QStringLiteral(TARNBECK_FAKES_DIR "/tesseract-endless-output.sh");

// initTestCase() records these and cleanup() puts them back after every test row. A test that
// changes a further variable of the user's must add it here, or the change leaks into the tests
// that follow.
const QByteArray SEARCH_VARIABLES[] = {"TESSERACT_CMD", "PATH", "TESSDATA_PREFIX",
                                       "OMP_THREAD_LIMIT", "TARNBECK_TESSERACT_TIMEOUT"};

// Puts an executable copy of the fake at the given path, creating the folders above it. A failed
// check in here ends only this helper, not the test that called it; the test is still marked as
// failed.
void write_program(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    // QFile::copy() refuses to overwrite, so an earlier file has to go first.
    QFile::remove(path);
    QVERIFY(QFile::copy(FAKE, path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Tesseract's TSV as the fake writes it (printf %b): one row a word, at
// (left, top) in block `block`, line `line`.
struct TsvWord {
    int block;
    int line;
    int left;
    int top;
    const char* text;
    int confidence;
};

// The backslashes are doubled on purpose: the string holds a backslash and a "t", not a tab, and
// the fake expands them when it prints. The word {1, 2, 0, 20, "Anna", 95} becomes the row 5, 1,
// 1, 1, 2, 1, 0, 20, 40, 12, 95, Anna. Width, height and word number are the same for every word.
// The text goes in last, so a percent sign in a word cannot be taken for a later placeholder.
QString fake_tsv(std::initializer_list<TsvWord> words) {
    QString tsv = QStringLiteral("level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\tword_num"
                                 "\\tleft\\ttop\\twidth\\theight\\tconf\\ttext\\n");
    for (const TsvWord& w : words)
        tsv += QStringLiteral("5\\t1\\t%1\\t1\\t%2\\t1\\t%3\\t%4\\t40\\t12\\t%5\\t%6\\n")
                   .arg(w.block)
                   .arg(w.line)
                   .arg(w.left)
                   .arg(w.top)
                   .arg(w.confidence)
                   .arg(QString::fromLatin1(w.text));
    return tsv;
}

// A table of two columns and three rows that the layout split into two
// blocks, one a column.
QString split_table_output() {
    // Both blocks have their lines at tops 0, 20 and 40, with lefts of 0 and 100, so the words
    // pair up across the blocks although the plain text lists one column after the other. The high
    // confidence of 95 leaves the split as the reason for a second pass.
    return fake_tsv({{1, 1, 0, 0, "Name", 95},
                     {1, 2, 0, 20, "Anna", 95},
                     {1, 3, 0, 40, "Bruno", 95},
                     {2, 1, 100, 0, "City", 95},
                     {2, 2, 100, 20, "Leeds", 95},
                     {2, 3, 100, 40, "Porto", 95}}) +
           QStringLiteral("Name\\nAnna\\nBruno\\n\\nCity\\nLeeds\\nPorto\\n\\f");
}

QString doubtful_output() {
    // Both words lie on one line of one block, so nothing here looks like a split table; the
    // confidences of 55 and 60 are what asks for the second look.
    return fake_tsv({{1, 1, 0, 0, "Quarterly", 55}, {1, 1, 50, 0, "figures", 60}}) +
           QStringLiteral("Quarterly figures\\n\\f");
}

// Four rows of a label and a value far to its right: rows with wide gaps,
// which get their table reading started beside the first.
QImage gapped_rows() {
    // Labels start at x = 10 and values at x = 260, on baselines 30, 60, 90 and 120, which all fit
    // the height of 140. The table test asserts that measure_crop() sees gapped rows here, so a
    // change to font, size or positions must keep that true.
    QImage image(420, 140, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const char* const rows[][2] = {
        {"Name", "Anna"}, {"City", "Leeds"}, {"Code", "A-1042"}, {"Share", "12%"}};
    for (int r = 0; r < 4; ++r) {
        painter.drawText(10, 30 + 30 * r, QString::fromLatin1(rows[r][0]));
        painter.drawText(260, 30 + 30 * r, QString::fromLatin1(rows[r][1]));
    }
    return image;
}

// The colour is given unpremultiplied with its alpha. Filling by QColor lets Qt convert it to the
// format, so 0x800000ff ends up correctly premultiplied in ARGB32_Premultiplied; the overload that
// takes an integer would store the raw value as it stands.
QImage solid(int width, int height, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(QColor::fromRgba(colour));
    return image;
}

// The process's peak resident memory so far, in KiB.
qint64 peak_memory_kib() {
    // The high-water mark covers the whole process, earlier tests included, so only the difference
    // between two readings says anything about one run. Where the file or the line is absent, both
    // readings are -1 and their difference is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // From a line such as "VmHWM:   51200 kB", the first six characters are cut, the blanks
    // trimmed and the first field taken, which gives 51200.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The pids of every run the fake logged.
QList<qint64> logged_pids(const QString& log) {
    QList<qint64> pids;
    for (const QByteArray& line : log_lines(log, "start"))
        pids << field(line, "pid").toLongLong();
    return pids;
}

// The same seed gives the same pixels on every platform, since the standard fixes the output of
// std::mt19937. Tests rely on this to tell crops apart by seed alone.
QImage noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // RGB32 keeps each pixel in one 32-bit word and QImage aligns its rows to 32 bits, so a
        // row can be written as QRgb. The top byte is set to 0xff, as this format expects.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random() & 0xffffffu);
    }
    return image;
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order of declaration. A
// slot whose name ends in _data fills the table for the slot of the same name without the ending,
// which then runs once a row. init() and cleanup() surround every row, while initTestCase() runs
// once before them all, so rows share nothing but the temporary folder and the saved environment.
class TestOcrEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void upscale_factor_by_longest_side_data();
    void upscale_factor_by_longest_side();
    void grey_uses_bt601_weights_data();
    void grey_uses_bt601_weights();
    void enlargement_keeps_flat_images_flat_data();
    void enlargement_keeps_flat_images_flat();

    void search_order_data();
    void search_order();
    void failed_search_is_repeated();
    void search_runs_once_after_success();
    void no_tesseract_fails_before_image_work();

    void recognition_runs_data();
    void recognition_runs();
    void passes_follow_the_plan_data();
    void passes_follow_the_plan();
    void run_ahead_runs_every_pass();
    void table_reading_beside_the_first_data();
    void table_reading_beside_the_first();
    void cancel_ends_the_table_reading_too();
    void reading_ahead_keeps_to_one_process_until_the_release();
    void failed_runs_are_tesseract_errors_data();
    void failed_runs_are_tesseract_errors();
    void vanished_program_is_unavailable();
    void time_limit_grows_with_the_image_data();
    void time_limit_grows_with_the_image();
    void time_limit_as_written_data();
    void time_limit_as_written();
    void stuck_run_ends_at_the_time_limit_data();
    void stuck_run_ends_at_the_time_limit();
    void endless_output_is_cut_off();
    void cancel_ends_the_running_job();
    void events_run_while_tesseract_works();
    void thread_limit_data();
    void thread_limit();
    void image_arrives_losslessly_data();
    void image_arrives_losslessly();

    void prestarted_process_gets_the_image();
    void prestart_keeps_one_waiting();
    void discard_reaps_the_waiting_process();
    void dead_waiting_process_is_replaced_data();
    void dead_waiting_process_is_replaced();
    void prestarted_blank_run_retries_once();
    void then_prestart_leaves_the_next_run_waiting();
    void prestart_without_tesseract_is_silent();

    void run_ahead_is_taken_only_for_identical_pixels_data();
    void run_ahead_is_taken_only_for_identical_pixels();
    void run_ahead_ends_as_any_run_data();
    void run_ahead_ends_as_any_run();
    void run_ahead_keeps_at_most_two_processes();

private:
    // Holds the logs and the image the fake saves; it is removed together with the test object.
    QTemporaryDir temp;
    // Replaced by init() for every row and destroyed by cleanup(), so no row inherits a chosen
    // program, a waiting process or a changed time limit.
    std::unique_ptr<Engine> engine;
    // Path of the file in which the fake records its starts and the images it received; most
    // assertions about processes are read from it.
    QString log;
    // An empty optional means that the variable was not set at all, which is kept apart from one
    // set to an empty value.
    QHash<QByteArray, std::optional<QByteArray>> saved;

    // Sets the variables only, so it has to come before the engine's first search; after a
    // successful search a changed TESSERACT_CMD has no effect on that engine.
    void use_fake(const QString& text, const QString& psm6_text = {});
};

// Takes the snapshot before any test has touched the environment. qgetenv() gives an empty array
// for an unset and for an empty variable alike, hence the separate question whether it is set.
void TestOcrEngine::initTestCase() {
    QVERIFY(temp.isValid());
    for (const QByteArray& name : SEARCH_VARIABLES)
        saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

void TestOcrEngine::init() {
    // The search is once-only per engine; every case gets a fresh one.
    engine = std::make_unique<Engine>();
    // The name contains the test function but not the row, so all rows of one test use the same
    // path. Without the removal below, the starts and images counted in one row would include
    // those of the row before.
    log = temp.filePath(QStringLiteral("log-%1").arg(QTest::currentTestFunction()));
    QFile::remove(log);
    set_env("FAKE_TESSERACT_LOG", log);
}

// Runs after a failed row too, so a test that returned early at a check still leaves neither its
// engine nor its variables behind. The engine goes first, while the environment it worked with is
// still in place.
void TestOcrEngine::cleanup() {
    engine.reset();
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        if (it.value())
            qputenv(it.key(), *it.value());
        else
            qunsetenv(it.key());
    }
    unset_variables();
}

void TestOcrEngine::use_fake(const QString& text, const QString& psm6_text) {
    set_env("TESSERACT_CMD", FAKE);
    set_env("FAKE_TESSERACT_TEXT", text);
    set_env("FAKE_TESSERACT_PSM6_TEXT", psm6_text);
}

// The table pins the limits by longest side: below 400 the factor is 4, below 800 it is 3, below
// 1600 it is 2, and from 1600 on the image keeps its size. So 399 becomes 399 * 4 = 1596, while
// 400 becomes only 400 * 3 = 1200. The expected sizes leave out the border, which the test adds
// itself.
void TestOcrEngine::upscale_factor_by_longest_side_data() {
    QTest::addColumn<QSize>("input");
    QTest::addColumn<QSize>("expected");
    QTest::addRow("399 wide: x4") << QSize(399, 10) << QSize(1596, 40);
    QTest::addRow("400 wide: x3") << QSize(400, 10) << QSize(1200, 30);
    QTest::addRow("799 wide: x3") << QSize(799, 10) << QSize(2397, 30);
    QTest::addRow("800 wide: x2") << QSize(800, 10) << QSize(1600, 20);
    QTest::addRow("1599 wide: x2") << QSize(1599, 10) << QSize(3198, 20);
    QTest::addRow("1600 wide: unchanged") << QSize(1600, 10) << QSize(1600, 10);
    QTest::addRow("399 high: x4") << QSize(10, 399) << QSize(40, 1596);
    QTest::addRow("100 x 1700: height decides, unchanged") << QSize(100, 1700) << QSize(100, 1700);
    QTest::addRow("3 x 3 crop: 12 x 12") << QSize(3, 3) << QSize(12, 12);
    QTest::addRow("self-test image 760 x 120: x3") << QSize(760, 120) << QSize(2280, 360);
}

void TestOcrEngine::upscale_factor_by_longest_side() {
    QFETCH(QSize, input);
    QFETCH(QSize, expected);
    const GreyImage out =
        preprocess(image_from_qimage(solid(input.width(), input.height(), 0xff808080)));
    // The border goes around the enlarged image, whatever the factor.
    const QSize padded = expected + QSize(2 * PAD_BORDER, 2 * PAD_BORDER);
    QCOMPARE(QSize(out.width, out.height), padded);
    // One byte a pixel with no padding at the end of a row: a row starts at y * width, unlike in a
    // QImage.
    QCOMPARE(out.pixels.size(), static_cast<std::size_t>(padded.width() * padded.height()));
}

// With the weights 299, 587 and 114 in a thousand, pure red gives 255 * 299 = 76245, that is 76;
// green gives 149685, rounded up to 150; blue gives 29070, that is 29. The green row fails if the
// result is cut off instead of rounded.
void TestOcrEngine::grey_uses_bt601_weights_data() {
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("expected");
    QTest::addRow("pure red") << QRgb(0xffff0000) << QImage::Format_RGB32 << 76;
    QTest::addRow("pure green") << QRgb(0xff00ff00) << QImage::Format_RGB32 << 150;
    QTest::addRow("pure blue") << QRgb(0xff0000ff) << QImage::Format_RGB32 << 29;
    QTest::addRow("white") << QRgb(0xffffffff) << QImage::Format_RGB32 << 255;
    // Dark visible pixels go onto white: (76245 * 128 + 255000 * 127) / 255000.
    QTest::addRow("half-transparent red over white")
        << QRgb(0x80ff0000) << QImage::Format_ARGB32 << 165;
    // The same blend with blue: (29070 * 128 + 255000 * 127) / 255000 is 141.59, so 142. The value
    // differs clearly if the premultiplied colour is treated as a plain one.
    QTest::addRow("premultiplied half-transparent blue over white")
        << QRgb(0x800000ff) << QImage::Format_ARGB32_Premultiplied << 142;
    // The colour channels still say green here; with an alpha of 0 nothing of that may show in the
    // grey value.
    QTest::addRow("fully transparent: white") << QRgb(0x0000ff00) << QImage::Format_ARGB32 << 255;
    QTest::addRow("opaque ARGB32 green keeps its luma")
        << QRgb(0xff00ff00) << QImage::Format_ARGB32 << 150;
}

void TestOcrEngine::grey_uses_bt601_weights() {
    QFETCH(QRgb, colour);
    QFETCH(QImage::Format, format);
    QFETCH(int, expected);
    // Past the 1600 limit, so the grey values arrive without resampling; the
    // border has the image's own colour.
    const GreyImage out = preprocess(image_from_qimage(solid(1600, 2, colour, format)));
    QCOMPARE(out.width, 1600 + 2 * PAD_BORDER);
    // Walks the whole buffer, so a border of another grey would fail here as well.
    for (const std::uint8_t value : out.pixels)
        QCOMPARE(int(value), expected);
}

void TestOcrEngine::enlargement_keeps_flat_images_flat_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("value");
    // A kernel whose weights do not sum to one, at the edges or inside,
    // shows as a flat image that is no longer flat.
    for (const int factor : {2, 3, 4}) {
        QTest::addRow("3 x 3, all edge, x%d", factor) << QSize(3, 3) << factor << 255;
        // A single source pixel has to take all of the kernel's weight, because every neighbour
        // lies outside the image.
        QTest::addRow("1 x 1, x%d", factor) << QSize(1, 1) << factor << 200;
        // 137 and 200 leave room in a byte both below and above, so a weight sum that is slightly
        // too large can show as well as one too small; at 255 a clamp would hide the excess.
        QTest::addRow("40 x 9, x%d", factor) << QSize(40, 9) << factor << 137;
    }
}

void TestOcrEngine::enlargement_keeps_flat_images_flat() {
    QFETCH(QSize, size);
    QFETCH(int, factor);
    QFETCH(int, value);
    GreyImage flat{size.width(), size.height(),
                   std::vector<std::uint8_t>(static_cast<std::size_t>(size.width() * size.height()),
                                             static_cast<std::uint8_t>(value))};
    // Calls the enlargement directly: the factor is then free of the rule about the longest side,
    // and no border is added to the sizes compared below.
    const GreyImage out = lanczos_enlarge(flat, factor);
    QCOMPARE(out.width, size.width() * factor);
    QCOMPARE(out.height, size.height() * factor);
    for (const std::uint8_t pixel : out.pixels)
        QCOMPARE(int(pixel), value);
}

// Where the search should land.
enum class Found { shipped, explicit_path, search_path, nothing };

// The order the rows pin down: a packaged run takes its shipped program, then TESSERACT_CMD, then
// PATH; a development run starts at TESSERACT_CMD. A candidate counts only if it is an existing
// file, so a folder, a missing path or an empty value passes the search on to the next place.
void TestOcrEngine::search_order_data() {
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<QString>("shipped"); // "program", "program+tessdata", "folder" or ""
    QTest::addColumn<QString>("command"); // TESSERACT_CMD: "file", "folder", "missing", "empty"
                                          // or "" for unset
    QTest::addColumn<bool>("on_path");
    // A Found value, carried as an int and cast back in the test.
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("tessdata_set");

    // addRow() takes a printf format, so the name is passed through "%s" instead of serving as the
    // format itself.
    const auto row = [](const char* name, bool packaged, const char* shipped, const char* cmd,
                        bool on_path, Found found, bool tessdata_set) {
        QTest::addRow("%s", name) << packaged << QString::fromLatin1(shipped)
                                  << QString::fromLatin1(cmd) << on_path << int(found)
                                  << tessdata_set;
    };
    // The one row in which TESSDATA_PREFIX may change: the shipped program is chosen and has its
    // tessdata folder beside it.
    row("packaged: shipped copy beats TESSERACT_CMD and PATH, sets TESSDATA_PREFIX", true,
        "program+tessdata", "file", true, Found::shipped, true);
    row("packaged, shipped copy without tessdata: TESSDATA_PREFIX kept", true, "program", "file",
        true, Found::shipped, false);
    row("packaged, a folder named like the program is no program", true, "folder", "", true,
        Found::search_path, false);
    row("packaged without shipped copy: TESSERACT_CMD", true, "", "file", true,
        Found::explicit_path, false);
    row("development run ignores the shipped copy", false, "program+tessdata", "file", true,
        Found::explicit_path, false);
    row("TESSERACT_CMD beats PATH", false, "", "file", true, Found::explicit_path, false);
    row("TESSERACT_CMD empty: PATH", false, "", "empty", true, Found::search_path, false);
    row("TESSERACT_CMD a folder: PATH", false, "", "folder", true, Found::search_path, false);
    row("TESSERACT_CMD missing: PATH", false, "", "missing", true, Found::search_path, false);
    row("TESSERACT_CMD unset: PATH", false, "", "", true, Found::search_path, false);
    row("nothing anywhere: not found", true, "", "missing", false, Found::nothing, false);
}

// Builds the row's layout in a temporary folder, points the environment at it, and asks only for
// the configuration; no recognition is run here.
void TestOcrEngine::search_order() {
    QFETCH(bool, packaged);
    QFETCH(QString, shipped);
    QFETCH(QString, command);
    QFETCH(bool, on_path);
    QFETCH(int, found);
    QFETCH(bool, tessdata_set);

    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString shipped_program = data + QStringLiteral("/tesseract-bundled/tesseract");
    const QString tessdata = data + QStringLiteral("/tesseract-bundled/tessdata");
    const QString explicit_program = dir.filePath(QStringLiteral("cmd/tesseract-explicit"));
    const QString path_folder = dir.filePath(QStringLiteral("path"));
    QDir().mkpath(data);
    // Created even when no program goes into it, so that PATH names a real, empty folder in the
    // row where nothing is to be found.
    QDir().mkpath(path_folder);
    if (shipped == QLatin1String("folder"))
        QDir().mkpath(shipped_program);
    else if (shipped.startsWith(QLatin1String("program")))
        write_program(shipped_program);
    // "program+tessdata" meets both conditions, the prefix above and this ending, so it gets the
    // program and the folder.
    if (shipped.endsWith(QLatin1String("+tessdata")))
        QDir().mkpath(tessdata);
    // Written in every row, also where TESSERACT_CMD does not name it, so a row that should land
    // elsewhere has this program lying beside it on disk.
    write_program(explicit_program);
    if (on_path)
        write_program(path_folder + QStringLiteral("/tesseract"));

    if (command == QLatin1String("file"))
        set_env("TESSERACT_CMD", explicit_program);
    else if (command == QLatin1String("folder"))
        set_env("TESSERACT_CMD", dir.path());
    else if (command == QLatin1String("missing"))
        set_env("TESSERACT_CMD", dir.filePath(QStringLiteral("no-such-program")));
    else if (command == QLatin1String("empty"))
        set_env("TESSERACT_CMD", QString());
    else
        qunsetenv("TESSERACT_CMD");
    // Replaces PATH altogether; otherwise a Tesseract installed on the machine could be found and
    // decide the result.
    set_env("PATH", path_folder);
    // A value no search would produce, so any change to the variable is visible afterwards.
    qputenv("TESSDATA_PREFIX", "set-by-the-user");
    // Has to come before configure(), which makes the choice and then keeps it.
    EngineTestAccess::pretend_run(*engine, packaged, data);

    if (Found(found) == Found::nothing) {
        try {
            EngineTestAccess::configure(*engine);
            QFAIL("no program should be found");
        } catch (const OcrUnavailableError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), fake_tesseract::not_found_message());
        }
        // A failed search must leave no trace: the engine stays unconfigured, so the next attempt
        // looks again, and the user's TESSDATA_PREFIX is untouched.
        QVERIFY(!EngineTestAccess::configured(*engine));
        QCOMPARE(qgetenv("TESSDATA_PREFIX"), QByteArray("set-by-the-user"));
        return;
    }
    EngineTestAccess::configure(*engine);
    QVERIFY(EngineTestAccess::configured(*engine));
    const QString expected = Found(found) == Found::shipped         ? shipped_program
                             : Found(found) == Found::explicit_path ? explicit_program
                                                                    : path_folder + "/tesseract";
    // Both sides are made absolute, so the check is about which file was chosen and not about how
    // its path is written.
    QCOMPARE(QFileInfo(EngineTestAccess::tesseract_program(*engine)).absoluteFilePath(),
             QFileInfo(expected).absoluteFilePath());
    QCOMPARE(qEnvironmentVariable("TESSDATA_PREFIX"),
             tessdata_set ? QDir::toNativeSeparators(QFileInfo(tessdata).absoluteFilePath())
                          : QStringLiteral("set-by-the-user"));
}

// Only a success is remembered. The folder is empty at first and is the whole of PATH, so the
// first search must fail; the second, on the same engine, must succeed.
void TestOcrEngine::failed_search_is_repeated() {
    QTemporaryDir dir;
    qunsetenv("TESSERACT_CMD");
    set_env("PATH", dir.path());
    QVERIFY_THROWS_EXCEPTION(OcrUnavailableError, EngineTestAccess::configure(*engine));
    QVERIFY(!EngineTestAccess::configured(*engine));
    // Installed meanwhile: found by the next attempt, no restart needed.
    write_program(dir.filePath(QStringLiteral("tesseract")));
    EngineTestAccess::configure(*engine);
    QVERIFY(EngineTestAccess::configured(*engine));
    QCOMPARE(EngineTestAccess::tesseract_program(*engine),
             dir.filePath(QStringLiteral("tesseract")));
}

void TestOcrEngine::search_runs_once_after_success() {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first/tesseract"));
    const QString second = dir.filePath(QStringLiteral("second/tesseract"));
    write_program(first);
    set_env("TESSERACT_CMD", first);
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("one"));
    // The first recognition makes the engine search, which fixes the program for good.
    QCOMPARE(text_of(*engine, solid(10, 10, 0xffffffff)), QStringLiteral("one"));
    // Whatever changes on disk or in the environment, the choice stands: the
    // second call neither looks nor finds the new program.
    write_program(second);
    set_env("TESSERACT_CMD", second);
    // With the first program gone and a working second one named in TESSERACT_CMD, a new search
    // would succeed. The exception is therefore the proof that none took place.
    QVERIFY(QFile::remove(first));
    QVERIFY_THROWS_EXCEPTION(OcrUnavailableError, text_of(*engine, solid(10, 10, 0xffffffff)));
    QCOMPARE(EngineTestAccess::tesseract_program(*engine), first);
}

// The message is compared as well as the type, since a program that vanished after the search
// raises the same exception type with another text.
void TestOcrEngine::no_tesseract_fails_before_image_work() {
    QTemporaryDir dir;
    qunsetenv("TESSERACT_CMD");
    set_env("PATH", dir.path());
    // A null image would fail the image work; the search fails first.
    try {
        text_of(*engine, QImage());
        QFAIL("expected OcrUnavailableError");
    } catch (const OcrUnavailableError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), fake_tesseract::not_found_message());
    }
}

// The rule behind the rows: a run whose text is blank after trimming is followed by exactly one
// more with --psm 6, and whatever that gives is the result. "never" is the second text in rows
// that must not get that far, so it would turn up in the result if they did.
void TestOcrEngine::recognition_runs_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("psm6");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("runs");
    const QString plain = QStringLiteral("stdin stdout txt tsv");
    const QString psm6 = QStringLiteral("stdin stdout --psm 6 txt tsv");
    QTest::addRow("text on the first run: no second run") << "Hello world\\n\\f"
                                                          << "never"
                                                          << "Hello world" << QStringList{plain};
    QTest::addRow("blank first run: one more with --psm 6")
        << " \\n \\f"
        << "Second try\\n\\f"
        << "Second try" << QStringList{plain, psm6};
    QTest::addRow("form feed only counts as blank") << "\\f"
                                                    << "Found\\f"
                                                    << "Found" << QStringList{plain, psm6};
    QTest::addRow("both blank: empty text, no error") << "\\n\\f"
                                                      << "  \\n\\f"
                                                      << "" << QStringList{plain, psm6};
    QTest::addRow("trimmed outside, inner lines kept")
        << "  first line\\n\\nsecond line\\n\\f"
        << "never"
        << "first line\n\nsecond line" << QStringList{plain};
    // The fake's escapes are octal bytes: 0303 0274 are 0xC3 0xBC, the UTF-8 form of "ü", and 0342
    // 0200 0223 are the three bytes of the dash.
    QTest::addRow("UTF-8 text")
        << "Gr\\0303\\0274\\0303\\0237e \\0342\\0200\\0223 na\\0303\\0257ve\\n\\f"
        << "never" << QString::fromUtf8("Grüße – naïve") << QStringList{plain};
}

void TestOcrEngine::recognition_runs() {
    QFETCH(QString, first);
    QFETCH(QString, psm6);
    QFETCH(QString, expected);
    QFETCH(QStringList, runs);
    use_fake(first, psm6);
    QCOMPARE(text_of(*engine, solid(30, 10, 0xffffffff)), expected);
    // Compares the complete list of runs in order, so an additional run fails the test even if the
    // text is right.
    QCOMPARE(run_arguments(log), runs);
}

// The factors list one entry for each run expected. The 30 x 10 test image has a longest side
// below 400, which gives the 4 that every row starts with.
void TestOcrEngine::passes_follow_the_plan_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("psm4");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QList<int>>("factors");
    const QString plain = QStringLiteral("stdin stdout txt tsv");
    const QString psm4 = QStringLiteral("stdin stdout --psm 4 txt tsv");
    QTest::addRow("a table read by columns: mode 4 at the same factor, its text")
        << split_table_output() << "Name City\\nAnna Leeds\\nBruno Porto\\n\\f"
        << "Name City\nAnna Leeds\nBruno Porto" << QStringList{plain, psm4} << QList<int>{4, 4};
    // The fake reads the same again at x2: no more confident, the first stays.
    QTest::addRow("a doubtful reading: a second look at x2")
        << doubtful_output() << QString() << "Quarterly figures" << QStringList{plain, plain}
        << QList<int>{4, 2};
    // Without TSV rows there are neither confidences nor positions to judge by, so the plan ends
    // after the first run.
    QTest::addRow("text without TSV: one run")
        << "Plain\\n"
        << QString() << "Plain" << QStringList{plain} << QList<int>{4};
}

// The runs a recognition makes, with the image each gets: the text has no
// glyphs to measure, so the first factor is the crop-size rule's 4.
void TestOcrEngine::passes_follow_the_plan() {
    QFETCH(QString, first);
    QFETCH(QString, psm4);
    QFETCH(QString, expected);
    QFETCH(QStringList, runs);
    QFETCH(QList<int>, factors);
    use_fake(first);
    if (!psm4.isEmpty())
        set_env("FAKE_TESSERACT_PSM4_TEXT", psm4);
    const QImage image = solid(30, 10, 0xffffffff);
    QCOMPARE(text_of(*engine, image), expected);
    QCOMPARE(run_arguments(log), runs);
    // The fake logs only how many bytes it got. The size is enough to tell the factors apart,
    // since x4 turns 30 x 10 into 120 x 40 and x2 into 60 x 20 before the border; the expected
    // counts come from the engine's own preparation and encoding.
    QList<int> sent;
    for (const QByteArray& line : log_lines(log, "image"))
        sent << field(line, "bytes").toInt();
    QList<int> expected_sizes;
    for (const int factor : factors)
        expected_sizes << int(encode_pgm(prepare(measure_crop(image).grey, factor)).size());
    QCOMPARE(sent, expected_sizes);
    QCOMPARE(child_processes(), QList<qint64>{});
}

// Reading ahead is the whole recognition: the second pass runs before the
// release, whose text is the read-ahead one.
void TestOcrEngine::run_ahead_runs_every_pass() {
    use_fake(split_table_output());
    set_env("FAKE_TESSERACT_PSM4_TEXT", QStringLiteral("rows across\\n"));
    const QImage crop = noise(40, 20, 5);
    engine->speculate(crop);
    // Waiting runs the event loop, which is all the engine gets to carry its passes on; text_of()
    // has not been called yet.
    QTRY_COMPARE(log_lines(log, "image").size(), 2);
    QCOMPARE(text_of(*engine, crop.copy()), QStringLiteral("rows across"));
    // Still two images: the release took the finished result and sent nothing again.
    QCOMPARE(log_lines(log, "image").size(), 2);
    // Only the first entry is pinned to its place. The mode 4 run is looked for anywhere in the
    // list, as a process that merely stands by logs its start too.
    QCOMPARE(run_arguments(log).mid(0, 1), QStringList{"stdin stdout txt tsv"});
    QVERIFY(run_arguments(log).contains(QStringLiteral("stdin stdout --psm 4 txt tsv")));
    // Ends the process that may be standing by, which would otherwise count as a child in the next
    // check.
    engine->discard_prestarted_tesseract();
    QCOMPARE(child_processes(), QList<qint64>{});
}

// FAKE_TESSERACT_PSM3_WORK_SECONDS sets the time for the first reading alone and
// FAKE_TESSERACT_WORK_SECONDS the general one, so the rows can choose which of two parallel runs
// ends first.
void TestOcrEngine::table_reading_beside_the_first_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QByteArrayList>("settings"); // NAME=VALUE
    // The text, or for a failure the start of its message.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("fails");
    const QByteArray rows = "FAKE_TESSERACT_PSM4_TEXT=rows across\\n";
    // The first reading is slowed by half a second, so the table reading is complete before anyone
    // knows that it will be wanted.
    QTest::addRow("split, the table reading done first: taken when asked for")
        << split_table_output() << QByteArrayList{rows, "FAKE_TESSERACT_PSM3_WORK_SECONDS=0.5"}
        << "rows across" << false;
    QTest::addRow("split, the table reading still at work: its end awaited")
        << split_table_output()
        << QByteArrayList{rows, "FAKE_TESSERACT_WORK_SECONDS=0.5",
                          "FAKE_TESSERACT_PSM3_WORK_SECONDS=0"}
        << "rows across" << false;
    // The table reading would work for an hour, so the test can end in time only if that run is
    // stopped and not awaited.
    QTest::addRow("read across at once: the table reading is ended")
        << "Name Anna\\n"
        << QByteArrayList{rows, "FAKE_TESSERACT_WORK_SECONDS=3600",
                          "FAKE_TESSERACT_PSM3_WORK_SECONDS=0"}
        << "Name Anna" << false;
    QTest::addRow("split, the table reading fails: so does the recognition")
        << split_table_output()
        << QByteArrayList{rows, "FAKE_TESSERACT_PSM4_EXIT=3", "FAKE_TESSERACT_STDERR=no model"}
        << "Tesseract OCR failed (exit status 3: no model)" << true;
    // The same failure as in the row above, but here the first reading is already good: an error
    // in a run whose text is not used must not surface.
    QTest::addRow("read across, the table reading fails: nobody asked for it")
        << "Name Anna\\n"
        << QByteArrayList{rows, "FAKE_TESSERACT_PSM4_EXIT=3"} << "Name Anna" << false;
}

void TestOcrEngine::table_reading_beside_the_first() {
    QFETCH(QString, first);
    QFETCH(QByteArrayList, settings);
    QFETCH(QString, expected);
    QFETCH(bool, fails);
    use_fake(first);
    // Splits at the first "=", so a value may contain further ones.
    for (const QByteArray& setting : settings)
        set_env(setting.left(setting.indexOf('=')).constData(),
                QString::fromUtf8(setting.mid(setting.indexOf('=') + 1)));
    const QImage image = gapped_rows();
    // Guards the precondition: if the picture no longer measured as gapped rows, no second run
    // would start beside the first and the list of runs below would be wrong for another reason.
    QVERIFY(measure_crop(image).gapped_rows);
    try {
        QCOMPARE(text_of(*engine, image), expected);
        // Reached only when nothing was thrown, so a row that should fail cannot pass by returning
        // a text.
        QVERIFY(!fails);
    } catch (const RecognitionFailed& error) {
        QVERIFY(fails);
        QVERIFY2(QString::fromUtf8(error.what()).startsWith(expected), error.what());
    }
    // Both started at once (they log in either order), and nothing more; a
    // table reading that was used read the same image.
    QStringList runs = run_arguments(log);
    // Sorting makes the order fixed whichever process logged first: "-" sorts before "t", so the
    // --psm 4 run comes first.
    runs.sort();
    QCOMPARE(runs, (QStringList{"stdin stdout --psm 4 txt tsv", "stdin stdout txt tsv"}));
    // Only in the split rows is the table reading used. In the others it may be ended before it
    // has logged an image, so the number of images is not checked there.
    if (first == split_table_output()) {
        const auto images = log_lines(log, "image");
        QCOMPARE(images.size(), 2);
        QCOMPARE(field(images[0], "bytes"), field(images[1], "bytes"));
    }
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestOcrEngine::cancel_ends_the_table_reading_too() {
    use_fake(split_table_output());
    set_env("FAKE_TESSERACT_WORK_SECONDS", QStringLiteral("3600"));
    const std::unique_ptr<Recognition> job(engine->recognise(gapped_rows()));
    // Waits until both processes have their image, so the cancel meets two runs at work and not
    // one that is still starting.
    QTRY_COMPARE(log_lines(log, "image").size(), 2);
    job->cancel();
    // No event loop runs between the cancel and this check: cancel() itself must see to it that
    // both processes are gone when it returns.
    for (const qint64 pid : logged_pids(log))
        QVERIFY(!process_exists(pid));
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestOcrEngine::reading_ahead_keeps_to_one_process_until_the_release() {
    use_fake(split_table_output());
    set_env("FAKE_TESSERACT_PSM4_TEXT", QStringLiteral("rows across\\n"));
    // Keeps the first run alive long enough for the processes to be counted below.
    set_env("FAKE_TESSERACT_PSM3_WORK_SECONDS", QStringLiteral("0.3"));
    const QImage crop = gapped_rows();
    engine->speculate(crop);
    // The job's one run and the process standing by.
    QCOMPARE(child_processes().size(), 2);
    QCOMPARE(text_of(*engine, crop), QStringLiteral("rows across"));
    // Nothing is discarded by hand here, so the recognition itself must leave no process standing
    // by after it.
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestOcrEngine::failed_runs_are_tesseract_errors_data() {
    QTest::addColumn<QByteArrayList>("settings"); // NAME=VALUE
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QStringList>("in_message");
    QTest::addRow("non-zero exit: status and stderr in the message")
        << QByteArrayList{"FAKE_TESSERACT_EXIT=3", "FAKE_TESSERACT_STDERR=Error opening data file"}
        << QSize(20, 10) << QStringList{"exit status 3", "Error opening data file"};
    QTest::addRow("crash: the signal by name, not as an exit status")
        << QByteArrayList{"FAKE_TESSERACT_CRASH=1", "FAKE_TESSERACT_STDERR=about to fall over"}
        << QSize(20, 10)
        << QStringList{"Tesseract OCR crashed (killed by signal SIGSEGV", "about to fall over"};
    QTest::addRow("abort: SIGABRT named")
        << QByteArrayList{"FAKE_TESSERACT_CRASH=ABRT"} << QSize(20, 10)
        << QStringList{"Tesseract OCR crashed (killed by signal SIGABRT"};
    // The octal bytes 0377 and 0376 are 0xFF and 0xFE, which occur in no valid UTF-8. The process
    // itself ends well, so the message must carry exit status 0 together with the complaint about
    // the text.
    QTest::addRow("output not UTF-8")
        << QByteArrayList{"FAKE_TESSERACT_TEXT=abc\\0377\\0376\\n"} << QSize(20, 10)
        << QStringList{"not valid UTF-8", "exit status 0"};
    // At x2 the image is 3000 x 3000, over nine million bytes, far more than a pipe takes at once.
    // The write therefore breaks off when the process exits, and the message must still give the
    // exit status and stderr, not the broken write.
    QTest::addRow("exits without reading a large image")
        << QByteArrayList{"FAKE_TESSERACT_SKIP_INPUT=1", "FAKE_TESSERACT_EXIT=1",
                          "FAKE_TESSERACT_STDERR=cannot read"}
        << QSize(1500, 1500) << QStringList{"exit status 1", "cannot read"};
}

void TestOcrEngine::failed_runs_are_tesseract_errors() {
    QFETCH(QByteArrayList, settings);
    QFETCH(QSize, image);
    QFETCH(QStringList, in_message);
    use_fake(QStringLiteral("text\\n"));
    // Comes after use_fake(), so a setting can replace the text set there, as the row with invalid
    // UTF-8 does. qputenv() passes the bytes on unchanged.
    for (const QByteArray& setting : settings) {
        const qsizetype eq = setting.indexOf('=');
        qputenv(setting.left(eq).constData(), setting.mid(eq + 1));
    }
    try {
        text_of(*engine, solid(image.width(), image.height(), 0xffffffff));
        QFAIL("expected RecognitionFailed");
    } catch (const RecognitionFailed& error) {
        const QString message = QString::fromUtf8(error.what());
        for (const QString& part : in_message)
            QVERIFY2(message.contains(part), qPrintable(message));
        // On Linux SIGABRT is 6 and SIGSEGV is 11, and QProcess hands out the signal number where
        // the exit code would be. Printed as an exit status, it would mislead.
        QVERIFY2(!message.contains(QStringLiteral("exit status 6")) &&
                     !message.contains(QStringLiteral("exit status 11")),
                 qPrintable(message));
    }
}

// The program is lost between two recognitions. The type is the same as for a failed search, but
// the message must name the path that was chosen instead of saying that nothing was found.
void TestOcrEngine::vanished_program_is_unavailable() {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("tesseract"));
    write_program(program);
    set_env("TESSERACT_CMD", program);
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("here"));
    QCOMPARE(text_of(*engine, solid(10, 10, 0xffffffff)), QStringLiteral("here"));
    QVERIFY(QFile::remove(program));
    try {
        text_of(*engine, solid(10, 10, 0xffffffff));
        QFAIL("expected OcrUnavailableError");
    } catch (const OcrUnavailableError& error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.contains(program), qPrintable(message));
        QVERIFY2(message != fake_tesseract::not_found_message(), qPrintable(message));
    }
}

void TestOcrEngine::time_limit_grows_with_the_image_data() {
    QTest::addColumn<QSize>("sent"); // the grey image Tesseract is given
    QTest::addColumn<int>("at_least");
    QTest::addColumn<int>("at_most");
    // The floor covers start-up and small crops; big images get time by
    // their pixels, well past what a dense page takes on a slow machine.
    QTest::addRow("3 x 3 crop, enlarged: the floor") << QSize(12, 12) << 60 << 60;
    QTest::addRow("self-test image x3: minutes, not hours") << QSize(2280, 360) << 60 << 600;
    // 3840 x 2160 is about 8.3 million bytes at one byte a pixel and must get at least 2000
    // seconds. The upper bound is 86400, a day, which is also the most that a limit given as text
    // may ask for.
    QTest::addRow("full 3840 x 2160 screen") << QSize(3840, 2160) << 2000 << 86400;
    QTest::addRow("7000 x 5000 image") << QSize(7000, 5000) << 8000 << 86400;
}

void TestOcrEngine::time_limit_grows_with_the_image() {
    QFETCH(QSize, sent);
    QFETCH(int, at_least);
    QFETCH(int, at_most);
    // The pixels stay zero because only the encoded size enters the limit. The width is widened
    // first, so the product is formed in std::size_t.
    const GreyImage grey{sent.width(), sent.height(),
                         std::vector<std::uint8_t>(std::size_t(sent.width()) * sent.height())};
    const auto limit = time_limit_for(encode_pgm(grey).size()).count();
    QVERIFY2(limit >= at_least && limit <= at_most, qPrintable(QString::number(limit)));
}

// Accepted are whole seconds from 1 to 86400, written without blanks. Anything else yields no
// value, which the table writes as 0, since 0 itself is refused.
void TestOcrEngine::time_limit_as_written_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds"); // 0: refused
    QTest::addRow("one second") << "1" << 1;
    QTest::addRow("a day") << "86400" << 86400;
    QTest::addRow("zero") << "0" << 0;
    QTest::addRow("negative") << "-5" << 0;
    QTest::addRow("fraction") << "1.5" << 0;
    QTest::addRow("word") << "soon" << 0;
    QTest::addRow("empty") << "" << 0;
    QTest::addRow("padded") << " 5" << 0;
    QTest::addRow("past a day") << "86401" << 0;
    // About 1e20, where 64 unsigned bits end near 1.8e19: a parser that wraps round could produce
    // a number that looks valid.
    QTest::addRow("past 64 bits") << "99999999999999999999" << 0;
}

void TestOcrEngine::time_limit_as_written() {
    QFETCH(QString, text);
    QFETCH(int, seconds);
    const auto parsed = parse_time_limit(text);
    QCOMPARE(parsed.has_value(), seconds > 0);
    // The comparison runs only when a value exists; that refused texts have none is settled by the
    // line above.
    if (parsed)
        QCOMPARE(parsed->count(), seconds);
}

void TestOcrEngine::stuck_run_ends_at_the_time_limit_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<bool>("prestarted");
    QTest::addColumn<bool>("from_environment");
    QTest::addRow("never reads a small image") << NEVER_READS << QSize(20, 10) << false << false;
    // Larger than the pipe holds: the write itself can never finish.
    QTest::addRow("never reads a large image") << NEVER_READS << QSize(1700, 900) << false << false;
    QTest::addRow("reads, then never answers")
        << READS_THEN_HANGS << QSize(20, 10) << false << false;
    QTest::addRow("pre-started, never answers")
        << READS_THEN_HANGS << QSize(20, 10) << true << false;
    QTest::addRow("limit from TARNBECK_TESSERACT_TIMEOUT")
        << READS_THEN_HANGS << QSize(20, 10) << false << true;
}

void TestOcrEngine::stuck_run_ends_at_the_time_limit() {
    QFETCH(QString, program);
    QFETCH(QSize, image);
    QFETCH(bool, prestarted);
    QFETCH(bool, from_environment);
    set_env("TESSERACT_CMD", program);
    if (from_environment) {
        qputenv("TARNBECK_TESSERACT_TIMEOUT", "1");
        // init() built its engine before the variable was set. A new one is needed for the limit
        // to come from the environment.
        engine = std::make_unique<Engine>();
    } else {
        engine->set_time_limit(std::chrono::seconds(1));
    }
    if (prestarted)
        engine->prestart_tesseract();
    try {
        // Must return by itself through the time limit: these programs give no answer that could
        // end the wait.
        text_of(*engine, noise(image.width(), image.height(), 3));
        QFAIL("expected RecognitionFailed");
    } catch (const RecognitionFailed& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Tesseract OCR did not finish within 1 second"));
    }
    // A single start also means, in the pre-started row, that the waiting process was the one used
    // and that it is the one stopped.
    const QList<qint64> pids = logged_pids(log);
    QCOMPARE(pids.size(), 1); // a stuck first run is not tried again with --psm 6
    QVERIFY(!process_exists(pids[0]));
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestOcrEngine::endless_output_is_cut_off() {
    set_env("TESSERACT_CMD", ENDLESS);
    // The baseline for the growth checked below. That bound is 128 * 1024 KiB, or 128 MiB, eight
    // times the cap of 16 MiB, which leaves room for buffers and conversions and still catches
    // output that is gathered without end.
    const qint64 peak_before = peak_memory_kib();
    try {
        text_of(*engine, solid(20, 10, 0xffffffff));
        QFAIL("expected RecognitionFailed");
    } catch (const RecognitionFailed& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Tesseract OCR gave more than 16 MiB of text, so it was stopped"));
    }
    // The cap and a little read-ahead, not everything the writer produced.
    QVERIFY2(
        peak_memory_kib() - peak_before < 128 * 1024,
        qPrintable(QStringLiteral("peak grew by %1 KiB").arg(peak_memory_kib() - peak_before)));
    const QList<qint64> pids = logged_pids(log);
    QCOMPARE(pids.size(), 1);
    QVERIFY(!process_exists(pids[0]));
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestOcrEngine::cancel_ends_the_running_job() {
    set_env("TESSERACT_CMD", READS_THEN_HANGS);
    // The test owns the job. It stays alive to the end of the function, so the spies below can
    // still record a late signal from it.
    const std::unique_ptr<Recognition> job(engine->recognise(solid(20, 10, 0xffffffff)));
    QSignalSpy finished(job.get(), &Recognition::finished);
    QSignalSpy failed(job.get(), &Recognition::failed);
    // Its process has started and is at work on the image.
    QTRY_COMPARE(logged_pids(log), QList<qint64>{job->running_pid()});
    QVERIFY(!job->ended());
    job->cancel();
    // Checked without running events in between: the job counts as ended, and its process is gone,
    // as soon as cancel() returns.
    QVERIFY(job->ended());
    QCOMPARE(job->running_pid(), 0);
    const QList<qint64> pids = logged_pids(log);
    QCOMPARE(pids.size(), 1);
    QVERIFY(!process_exists(pids[0]));
    QCOMPARE(child_processes(), QList<qint64>{});

    // A cancel belongs to its job: the next one runs to its end, and the
    // cancelled one says nothing meanwhile.
    set_env("FAKE_TESSERACT_SLEEP", QStringLiteral("0"));
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("after"));
    // Runs the event loop with the cancelled job still connected to the spies, which gives a
    // delayed signal the chance to arrive before both counts are checked.
    QCOMPARE(text_of(*engine, solid(20, 10, 0xffffffff)), QStringLiteral("after"));
    QCOMPARE(finished.size(), 0);
    QCOMPARE(failed.size(), 0);
}

void TestOcrEngine::events_run_while_tesseract_works() {
    set_env("TESSERACT_CMD", READS_THEN_HANGS);
    set_env("FAKE_TESSERACT_SLEEP", QStringLiteral("1"));
    set_env("FAKE_TESSERACT_TEXT", QStringLiteral("slow"));
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // The run lasts about a second, so some twenty ticks are possible. The test asks for just one,
    // which a slow machine manages too.
    ticker.start(50);
    QCOMPARE(text_of(*engine, solid(20, 10, 0xffffffff)), QStringLiteral("slow"));
    // A blocking wait would have let none through.
    QVERIFY2(ticks > 0, qPrintable(QString::number(ticks)));
}

void TestOcrEngine::thread_limit_data() {
    QTest::addColumn<QByteArray>("user_value");
    QTest::addColumn<QByteArray>("seen");
    // A null array marks "not set" and is told apart with isNull(), so a row with an empty but set
    // value would remain possible.
    QTest::addRow("unset: one thread") << QByteArray() << QByteArray("1");
    QTest::addRow("set by the user: kept") << QByteArray("4") << QByteArray("4");
}

void TestOcrEngine::thread_limit() {
    QFETCH(QByteArray, user_value);
    QFETCH(QByteArray, seen);
    // Both texts are blank, which forces the second run with --psm 6. That way the limit is
    // checked on both starts.
    use_fake(QStringLiteral("\\f"), QStringLiteral("\\f"));
    if (user_value.isNull())
        qunsetenv("OMP_THREAD_LIMIT");
    else
        qputenv("OMP_THREAD_LIMIT", user_value);
    QCOMPARE(text_of(*engine, solid(10, 10, 0xffffffff)), QString());
    const auto starts = log_lines(log, "start");
    QCOMPARE(starts.size(), 2);
    for (const QByteArray& line : starts)
        QCOMPARE(field(line, "omp"), seen);
}

void TestOcrEngine::image_arrives_losslessly_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("factor");
    // Wider than 1600: no resampling, so the test can work out every grey
    // value itself. Large enough to need several pipe buffers.
    QTest::addRow("1700 x 300 noise, grey values unchanged") << QSize(1700, 300) << 1;
    QTest::addRow("5 x 4 noise, enlarged x4") << QSize(5, 4) << 4;
}

void TestOcrEngine::image_arrives_losslessly() {
    QFETCH(QSize, size);
    QFETCH(int, factor);
    use_fake(QStringLiteral("ok"));
    const QString input = temp.filePath(QStringLiteral("input.pgm"));
    // The fake saves what it reads to this file, so the test sees the bytes that went through the
    // pipe.
    set_env("FAKE_TESSERACT_INPUT", input);
    const QImage image = noise(size.width(), size.height(), 7);
    QCOMPARE(text_of(*engine, image), QStringLiteral("ok"));

    QImage received(input, "PGM");
    QVERIFY(!received.isNull());
    QCOMPARE(received.format(), QImage::Format_Grayscale8);
    QCOMPARE(received.size(), size * factor + QSize(2 * PAD_BORDER, 2 * PAD_BORDER));
    if (factor == 1) {
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                // The same weights as in the preprocessing, with 500 added to round to the
                // nearest: pure red gives (76245 + 500) / 1000 = 76. Any loss or shift on the way
                // shows as a differing pixel.
                const int luma = (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c) + 500) / 1000;
                QCOMPARE(int(received.constScanLine(y + PAD_BORDER)[x + PAD_BORDER]), luma);
            }
        }
    } else {
        // With resampling the grey values cannot be worked out simply, so the engine's own
        // preprocessing gives the expected image. This proves the transfer, not the enlargement,
        // and it covers the border too.
        const GreyImage expected = preprocess(image);
        for (int y = 0; y < received.height(); ++y) {
            for (int x = 0; x < received.width(); ++x)
                QCOMPARE(received.constScanLine(y)[x], expected.at(x, y));
        }
    }
}

void TestOcrEngine::prestarted_process_gets_the_image() {
    use_fake(QStringLiteral("early\\f"));
    set_env("FAKE_TESSERACT_LOAD_SECONDS", QStringLiteral("0.2"));
    engine->prestart_tesseract();
    const qint64 pid = EngineTestAccess::prestarted_pid(*engine);
    QVERIFY(pid > 0);
    // Longer than the 0.2 seconds the fake takes to load, so the process is ready and waiting when
    // the image comes.
    QTest::qWait(300); // the user drags; the model loads meanwhile
    QCOMPARE(text_of(*engine, solid(10, 10, 0xffffffff)), QStringLiteral("early"));
    const auto starts = log_lines(log, "start");
    const auto images = log_lines(log, "image");
    QCOMPARE(starts.size(), 1);
    QCOMPARE(images.size(), 1);
    // The process that got the image is the waiting one, not a new one with the same arguments.
    QCOMPARE(field(images[0], "pid").toLongLong(), pid);
    QCOMPARE(field(starts[0], "args"), QByteArray("stdin stdout txt tsv"));
    QCOMPARE(field(starts[0], "omp"), QByteArray("1"));
    // The waiting process is used up and, without ThenPrestart::yes, no other takes its place.
    QCOMPARE(EngineTestAccess::prestarted_pid(*engine), 0);
}

void TestOcrEngine::prestart_keeps_one_waiting() {
    use_fake(QStringLiteral("x"));
    engine->prestart_tesseract();
    const qint64 pid = EngineTestAccess::prestarted_pid(*engine);
    engine->prestart_tesseract();
    QCOMPARE(EngineTestAccess::prestarted_pid(*engine), pid);
    // Gives a second process, had one been started by mistake, the time to write its start into
    // the log.
    QTest::qWait(200);
    QCOMPARE(log_lines(log, "start").size(), 1);
}

void TestOcrEngine::discard_reaps_the_waiting_process() {
    use_fake(QStringLiteral("x"));
    engine->prestart_tesseract();
    const qint64 pid = EngineTestAccess::prestarted_pid(*engine);
    QVERIFY(pid > 0);
    QVERIFY(process_exists(pid));
    engine->discard_prestarted_tesseract();
    QCOMPARE(EngineTestAccess::prestarted_pid(*engine), 0);
    // Killed and waited for: not even a zombie is left.
    QVERIFY(!process_exists(pid));
    engine->discard_prestarted_tesseract(); // nothing waiting: no-op
}

// The two rows differ in whether Qt has had the chance to report the death before the next
// recognition looks at the process.
void TestOcrEngine::dead_waiting_process_is_replaced_data() {
    QTest::addColumn<bool>("events_run");
    QTest::addRow("death noticed by the event loop") << true;
    QTest::addRow("death not yet noticed") << false;
}

void TestOcrEngine::dead_waiting_process_is_replaced() {
    QFETCH(bool, events_run);
    use_fake(QStringLiteral("fresh\\f"));
    engine->prestart_tesseract();
    const qint64 pid = EngineTestAccess::prestarted_pid(*engine);
    QVERIFY(pid > 0);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    // qWait() runs the event loop, so the exit is handled meanwhile; msleep() only blocks the
    // thread, and the engine has to find out for itself that the process is dead.
    if (events_run)
        QTest::qWait(200);
    else
        QThread::msleep(200);
    QCOMPARE(text_of(*engine, solid(10, 10, 0xffffffff)), QStringLiteral("fresh"));
    const auto images = log_lines(log, "image");
    QCOMPARE(images.size(), 1);
    QVERIFY(field(images[0], "pid").toLongLong() != pid);
    // The killed process must have been waited for as well, not just replaced.
    QVERIFY(!process_exists(pid));
}

// The waiting process was started with the arguments of a first run, so it can serve only that
// one. The retry needs --psm 6 and therefore a process of its own.
void TestOcrEngine::prestarted_blank_run_retries_once() {
    use_fake(QStringLiteral(" \\f"), QStringLiteral("block text\\f"));
    engine->prestart_tesseract();
    const qint64 pid = EngineTestAccess::prestarted_pid(*engine);
    QCOMPARE(text_of(*engine, solid(10, 10, 0xffffffff)), QStringLiteral("block text"));
    QCOMPARE(run_arguments(log),
             (QStringList{"stdin stdout txt tsv", "stdin stdout --psm 6 txt tsv"}));
    QCOMPARE(field(log_lines(log, "start")[0], "pid").toLongLong(), pid);
}

void TestOcrEngine::then_prestart_leaves_the_next_run_waiting() {
    use_fake(QStringLiteral("one\\f"));
    // The recognition ends with a new process started for the next one.
    QCOMPARE(text_of(*engine, solid(10, 10, 0xffffffff), ThenPrestart::yes), QStringLiteral("one"));
    const qint64 waiting = EngineTestAccess::prestarted_pid(*engine);
    QVERIFY(waiting > 0);
    QCOMPARE(text_of(*engine, solid(10, 10, 0xffffffff)), QStringLiteral("one"));
    const auto images = log_lines(log, "image");
    QCOMPARE(images.size(), 2);
    QCOMPARE(field(images[1], "pid").toLongLong(), waiting);
    QCOMPARE(EngineTestAccess::prestarted_pid(*engine), 0);
    // Two starts for two recognitions: the second used the process left by the first, and the
    // default argument left no further one.
    QCOMPARE(log_lines(log, "start").size(), 2);
}

// Starting early is only a help, so a failed search is swallowed here and the engine stays
// unconfigured. The error comes out at the next recognition, which searches again.
void TestOcrEngine::prestart_without_tesseract_is_silent() {
    QTemporaryDir dir;
    qunsetenv("TESSERACT_CMD");
    set_env("PATH", dir.path());
    engine->prestart_tesseract();
    QCOMPARE(EngineTestAccess::prestarted_pid(*engine), 0);
    QVERIFY(!EngineTestAccess::configured(*engine));
    QVERIFY_THROWS_EXCEPTION(OcrUnavailableError, text_of(*engine, solid(10, 10, 0xffffffff)));
}

void TestOcrEngine::run_ahead_is_taken_only_for_identical_pixels_data() {
    QTest::addColumn<bool>("change_a_pixel");
    QTest::addRow("a copy of the same pixels") << false;
    QTest::addRow("one pixel differs") << true;
}

void TestOcrEngine::run_ahead_is_taken_only_for_identical_pixels() {
    QFETCH(bool, change_a_pixel);
    use_fake(QStringLiteral("x"));
    // The fake answers with the number of bytes it read instead of the text, so the result shows
    // that a whole image arrived.
    set_env("FAKE_TESSERACT_ECHO_SIZE", QStringLiteral("1"));
    const QImage crop = noise(40, 20, 3);
    engine->prestart_tesseract();
    engine->speculate(crop);
    const qint64 ahead = EngineTestAccess::speculation_pid(*engine);
    QVERIFY(ahead > 0);
    // The run ahead must have its image before the release; only then do the counts of one or two
    // images below tell whether its result was taken.
    QTRY_COMPARE(log_lines(log, "image").size(), 1);
    // A deep copy: the engine must compare pixels, not the image's identity.
    QImage delivered = crop.copy();
    if (change_a_pixel)
        delivered.setPixel(39, 0, delivered.pixel(39, 0) ^ 0x10u);
    const QString text = text_of(*engine, delivered);
    QCOMPARE(text, QStringLiteral("size %1").arg(encode_pgm(preprocess(delivered)).size()));
    const auto images = log_lines(log, "image");
    QCOMPARE(images.size(), change_a_pixel ? 2 : 1);
    // Compares two truths: the last image went to the run ahead exactly when the pixels were the
    // same. Either way that process must be gone afterwards.
    QCOMPARE(field(images.last(), "pid").toLongLong() == ahead, !change_a_pixel);
    QVERIFY(!process_exists(ahead));
    QCOMPARE(EngineTestAccess::speculation_pid(*engine), 0);
    QCOMPARE(EngineTestAccess::prestarted_pid(*engine), 0);
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestOcrEngine::run_ahead_ends_as_any_run_data() {
    QTest::addColumn<QByteArrayList>("settings"); // NAME=VALUE
    // Whether the run ends by itself (or is stopped) before anyone waits.
    QTest::addColumn<bool>("ends_meanwhile");
    // Empty: the text is this many "x"; else the error names this.
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("text_kib");
    QTest::addColumn<int>("limit_s");
    // A megabyte is more than a pipe holds, so the writer would block and never end if its output
    // were read only at the release; the wait in the test would then run out.
    QTest::addRow("a megabyte of text is drained while nobody waits")
        << QByteArrayList{"FAKE_TESSERACT_FLOOD_KIB=1024"} << true << QString() << 1024 << 60;
    QTest::addRow("output past the cap is stopped while nobody waits")
        << QByteArrayList{"FAKE_TESSERACT_FLOOD_KIB=endless"} << true << "more than 16 MiB" << 0
        << 60;
    QTest::addRow("non-zero exit, told at the release")
        << QByteArrayList{"FAKE_TESSERACT_EXIT=3", "FAKE_TESSERACT_STDERR=model exploded"} << true
        << "exit status 3: model exploded" << 0 << 60;
    QTest::addRow("past its time limit while nobody waits")
        << QByteArrayList{"FAKE_TESSERACT_WORK_SECONDS=3"} << true
        << "did not finish within 1 second" << 0 << 1;
    // The same slow run as above, but the release comes at once, so the limit has to strike while
    // text_of() is waiting.
    QTest::addRow("past its time limit in the wait at the release")
        << QByteArrayList{"FAKE_TESSERACT_WORK_SECONDS=3"} << false
        << "did not finish within 1 second" << 0 << 1;
}

void TestOcrEngine::run_ahead_ends_as_any_run() {
    QFETCH(QByteArrayList, settings);
    QFETCH(bool, ends_meanwhile);
    QFETCH(QString, error);
    QFETCH(int, text_kib);
    QFETCH(int, limit_s);
    use_fake(QStringLiteral("x"));
    for (const QByteArray& setting : settings) {
        const qsizetype eq = setting.indexOf('=');
        qputenv(setting.left(eq).constData(), setting.mid(eq + 1));
    }
    // Set before the run ahead starts, so that the limit applies to that run and not just to the
    // release.
    engine->set_time_limit(std::chrono::seconds(limit_s));
    const QImage crop = solid(20, 10, 0xffffffff);
    engine->speculate(crop);
    const qint64 ahead = EngineTestAccess::speculation_pid(*engine);
    QVERIFY(ahead > 0);
    // The drag goes on: only the caller's event loop runs.
    if (ends_meanwhile)
        QTRY_VERIFY_WITH_TIMEOUT(!process_exists(ahead), 20000);
    QString text;
    try {
        text = text_of(*engine, crop);
        // Reached only without an exception: a row that names an error must not come back with a
        // text.
        QVERIFY2(error.isEmpty(), "expected RecognitionFailed");
    } catch (const RecognitionFailed& failure) {
        const QString message = QString::fromUtf8(failure.what());
        QVERIFY2(!error.isEmpty() && message.contains(error), qPrintable(message));
    }
    // In the rows with an error the text was never assigned and text_kib is 0, so both sides are
    // 0. The first row expects 1024 * 1024 = 1048576 characters.
    QCOMPARE(text.size(), qsizetype{text_kib} * 1024);
    // That run was the only one: no second try behind the user's back.
    QCOMPARE(log_lines(log, "image").size(), 1);
    QCOMPARE(child_processes(), QList<qint64>{});
}

void TestOcrEngine::run_ahead_keeps_at_most_two_processes() {
    use_fake(QStringLiteral("x"));
    // Keeps every run ahead at work for the whole loop, so none ends by itself and lowers the
    // count of processes.
    set_env("FAKE_TESSERACT_WORK_SECONDS", QStringLiteral("5"));
    engine->prestart_tesseract();
    QList<qint64> ahead;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        engine->speculate(noise(30, 10, seed));
        ahead << EngineTestAccess::speculation_pid(*engine);
        // At most the run at work and one process waiting for the next crop.
        QVERIFY(child_processes().size() <= 2);
        engine->abandon_speculation();
        QVERIFY(!process_exists(ahead.last()));
        // Abandoning ends the run at once and leaves the waiting process, which the next round can
        // use without a new start-up.
        QCOMPARE(child_processes().size(), 1);
    }
    // Each rest on a new crop ran on the process that waited before it.
    for (qsizetype i = 1; i < ahead.size(); ++i)
        QVERIFY(ahead[i] != ahead[i - 1]);
    engine->discard_prestarted_tesseract();
    QCOMPARE(child_processes(), QList<qint64>{});
}

// Supplies main() with the application object that drawing text needs. The class is declared in a
// .cpp file, so the output of moc has to be included after it; without that include its slots and
// meta-object are undefined.
QTEST_MAIN(TestOcrEngine)
#include "test_ocr_engine.moc"
