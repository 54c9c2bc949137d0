// Reading a large image in parts at once: real pages read through the
// parallel road give their text in order, and a failing or cancelled part
// leaves no process behind.
#include "fake_tesseract.h"
#include "ocr_engine/layout.h"
#include "ocr_engine/parted_run.h"
#include "ocr_engine/pipeline.h"
#include "ocr_engine/reading_plan.h"
#include "test_support.h"

#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <random>

using namespace ocr_engine;

namespace {

// Each sentence but the last ends in a space, so splitting at spaces neither glues two sentences
// together nor yields an empty word.
constexpr auto SENTENCES =
    "The river rose overnight and the lower road was under water by morning. "
    "Farmers moved their cattle to the ridge before the second storm arrived. "
    "The school closed for three days while the old bridge was inspected. "
    "Volunteers filled sandbags outside the church until well after dark. "
    "On Thursday the sun came out and the fields steamed in the warm air. "
    "Repairs to the road were expected to cost about forty thousand pounds. "
    "The council met on Friday evening to decide how to pay for them. "
    "Meanwhile the ferry carried walkers across at the narrow bend.";

// A white page of 18-pixel DejaVu Sans that knows the text it shows.
class Page {
public:
    explicit Page(QSize size)
        : image(size, QImage::Format_RGB32)
        , font(QStringLiteral("DejaVu Sans")) {
        // A QImage made from a size has undefined pixels until it is filled. The font size is set
        // in pixels, not points, so the resolution of the screen does not change the page.
        image.fill(Qt::white);
        font.setPixelSize(18);
    }

    // Lines of prose no wider than `width` from (x, y), `spacing` rows
    // apart, `count` of them; gives the y below them.
    int prose(int x, int y, int width, int count, int spacing = 8) {
        const QFontMetrics metrics(font);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < count; ++i) {
            QString line;
            while (true) {
                // `next` lives on between calls, so text runs on from paragraph to paragraph and
                // column to column, and the modulo starts the sentences again after the last word.
                const QString word = words[next % words.size()];
                // The first word of a line is taken even if it is wider than `width`; without that
                // exception the loop would yield empty lines forever. A word that does not fit is
                // not used up and opens the next line.
                if (!line.isEmpty() && metrics.horizontalAdvance(line + u' ' + word) > width)
                    break;
                line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
                ++next;
            }
            // drawText places the baseline at the given y. Adding the ascent makes `y` the top of
            // the line, as callers of this method and of words_at assume.
            painter.drawText(x, y + metrics.ascent(), line);
            text += line + u' ';
            y += metrics.height() + spacing;
        }
        return y;
    }

    // Leaves `next` alone, so a heading does not shift the prose that follows. The text is
    // recorded in drawing order, which makes the order of calls the expected reading order.
    void words_at(int x, int y, const QString& words_there) {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(x, y + QFontMetrics(font).ascent(), words_there);
        text += words_there + u' ';
    }

    // The fixed seed gives the same pixels in every run. Nothing is added to `text`, as a picture
    // has no words to expect. QRect's bottom and right are the last pixels inside it, hence the
    // inclusive loops.
    void picture(const QRect& rect) {
        std::mt19937 random(11);
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                image.setPixel(x, y,
                               qRgb(int(random() % 64) + (x % 97), (y % 113) + 60, (x + y) % 256));
    }

    // Padding happens here, after drawing, so the coordinates used to draw the page are those of
    // the unpadded image.
    GreyImage grey() const { return pad_with_background(to_grey(image), PAD_BORDER); }

    QImage image;
    QString text;

private:
    QFont font;
    const QStringList words = QString::fromLatin1(SENTENCES).split(u' ');
    qsizetype next = 0;
};

// The count of parts is a lower bound: the tests care that a page really is split, not exactly
// where the cuts fall.
struct Expected {
    GreyImage image;
    QString text;
    int parts_at_least;
};

// A paragraph starts above row 1000 at the latest, which leaves its four lines at least 150 rows
// before the page ends at 1150.
Expected prose_page() {
    Page page({1800, 1150});
    int y = 30;
    while (y < 1000)
        y = page.prose(40, y, 1700, 4) + 24;
    return {page.grey(), page.text, 4};
}

// The left column may reach x = 840 and the right one starts at 940, leaving at least 100 blank
// pixels between them. The left column is drawn whole before the right, so a reading that runs
// across both does not match.
Expected two_columns() {
    Page page({1800, 1150});
    page.words_at(40, 30, QStringLiteral("Notes from the valley"));
    page.prose(40, 90, 800, 36);
    page.prose(940, 90, 800, 36);
    return {page.grey(), page.text, 4};
}

// Cells in three columns, read column by column as Tesseract reads it whole.
Expected table() {
    Page page({1800, 1150});
    const QStringList names = {
        QStringLiteral("Harbour"),  QStringLiteral("Meadow"),  QStringLiteral("Quarry"),
        QStringLiteral("Orchard"),  QStringLiteral("Ferry"),   QStringLiteral("Granary"),
        QStringLiteral("Windmill"), QStringLiteral("Chapel"),  QStringLiteral("Forge"),
        QStringLiteral("Bakery"),   QStringLiteral("Tannery"), QStringLiteral("Brewery"),
        QStringLiteral("Dairy"),    QStringLiteral("Sawmill"), QStringLiteral("Smithy"),
        QStringLiteral("Pottery")};
    // The column is the outer loop, so `text` lists a whole column before the next. Cells start at
    // x = 60, 660 and 1260; row 2 of the second column reads "33 tonnes", from 2 * 13 + 7.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < int(names.size()); ++row)
            page.words_at(60 + column * 600, 30 + row * 66,
                          column == 0 ? names[row] + QStringLiteral(" district")
                                      : QStringLiteral("%1 tonnes").arg(row * 13 + column * 7));
    return {page.grey(), page.text, 2};
}

// Lines touching: the only blank rows are between paragraphs.
Expected few_blank_rows() {
    // A spacing of -2 sets the lines closer than the font's height, so cuts have to fall in the 30
    // extra rows after a paragraph. Four paragraphs leave three such gaps.
    Page page({1800, 1150});
    int y = 30;
    for (int paragraph = 0; paragraph < 4; ++paragraph)
        y = page.prose(40, y, 1700, 9, -2) + 30;
    return {page.grey(), page.text, 3};
}

// Text above and below a picture taller than half the page.
Expected tall_picture() {
    Page page({1800, 1150});
    // The picture starts 30 rows below the first text and its last row is below + 549. The second
    // text starts at below + 590, so 40 blank rows separate them.
    const int below = page.prose(40, 30, 1300, 5);
    page.picture(QRect(300, below + 30, 800, 520));
    page.prose(40, below + 590, 1300, 5);
    return {page.grey(), page.text, 3};
}

Expected all_blank() {
    return {Page({1800, 1150}).grey(), {}, 1};
}

// `output` is optional because an empty string is a valid result, that of the blank page; only a
// missing value means failure, and then `failure` tells why.
struct Outcome {
    std::optional<QString> output;
    QString failure;
};

// Runs the reading to its end; the spies wait on the real signals.
Outcome run(PartedRun& pass) {
    // Both spies are connected before start(), so a signal sent from within start() is counted
    // too. The wait ends on either signal, or after two minutes with "no end" as the failure.
    QSignalSpy finished(&pass, &PartedRun::finished);
    QSignalSpy failed(&pass, &PartedRun::failed);
    pass.start();
    if (!QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 120000))
        return {std::nullopt, QStringLiteral("no end")};
    if (!failed.isEmpty())
        return {std::nullopt, failed.front().front().value<Failure>().message};
    return {finished.front().front().toString(), {}};
}

// TESSERACT_CMD wins over a search for the program. The result is empty when neither gives one,
// and the caller has to check for that.
QString tesseract() {
    const QString chosen = qEnvironmentVariable("TESSERACT_CMD");
    return chosen.isEmpty() ? test_support::find_program(QStringLiteral("tesseract")) : chosen;
}

QString fake(const char* name) {
    return QStringLiteral(TARNBECK_FAKES_DIR "/") + QLatin1StringView(name);
}

// Reads one process id from each "start" line of the fake's log, so the length of the list is the
// number of processes that reported a start.
QList<qint64> started_pids(const QString& log) {
    QList<qint64> pids;
    for (const QByteArray& line : fake_tesseract::log_lines(log, "start"))
        pids << fake_tesseract::field(line, "pid").toLongLong();
    return pids;
}

} // namespace

class TestOcrParallel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void pages_read_in_parts_data();
    void pages_read_in_parts();
    void failing_part_fails_the_whole();
    void cancel_leaves_no_process();
    void small_image_goes_whole_to_one_process();
    void tsv_boxes_move_to_the_whole_image();
    void tsv_and_text_of_each_part_are_told_apart();
};

// Qt Test calls init() before each test and each data row. Variables set with qputenv stay for the
// life of this process and pass to its children, so one test's log path or error text would
// otherwise reach the next.
void TestOcrParallel::init() {
    fake_tesseract::unset_variables();
}

void TestOcrParallel::pages_read_in_parts_data() {
    QTest::addColumn<Expected>("page");
    QTest::addRow("prose") << prose_page();
    QTest::addRow("two columns") << two_columns();
    QTest::addRow("table") << table();
    QTest::addRow("few blank rows") << few_blank_rows();
    QTest::addRow("tall picture") << tall_picture();
    QTest::addRow("all blank") << all_blank();
}

void TestOcrParallel::pages_read_in_parts() {
    QFETCH(Expected, page);
    if (tesseract().isEmpty())
        TARNBECK_REQUIRE(false, QStringLiteral("tesseract"));
    PartedRun pass(tesseract(), page.image, {}, time_limit_for, {}, 8);
    const Outcome outcome = run(pass);
    QVERIFY2(outcome.output, qPrintable(outcome.failure));
    // simplified() turns every run of spaces, newlines and form feeds into one space, so the
    // comparison is about words and their order, not line breaks.
    QString read = outcome.output->simplified();
    // The picture may read as a few stray letters: its neighbours are what counts.
    if (QTest::currentDataTag() == QByteArray("tall picture")) {
        // Stray letters are allowed before the first expected word and around the middle. With 100
        // expected words, words 0 to 49 must follow each other from the first match, words 51 to
        // 99 must end the reading, and word 50 goes unchecked.
        const QStringList expected_words = page.text.simplified().split(u' ');
        const QStringList read_words = read.split(u' ');
        const auto first = read_words.indexOf(expected_words.front());
        QVERIFY(first >= 0);
        const QStringList head = read_words.mid(first, expected_words.size() / 2);
        QCOMPARE(head, expected_words.mid(0, expected_words.size() / 2));
        QVERIFY(read.endsWith(expected_words.mid(expected_words.size() / 2 + 1).join(u' ')));
    } else {
        QCOMPARE(read, page.text.simplified());
    }
    QVERIFY2(pass.part_count() >= page.parts_at_least,
             qPrintable(QString::number(pass.part_count())));
}

// The first part to fail ends the others, which would hang, and its
// message is the whole pass's.
void TestOcrParallel::failing_part_fails_the_whole() {
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("log"));
    // The fake's variables must be set before the pass starts, because a child process gets its
    // copy of the environment when it is launched.
    qputenv("FAKE_TESSERACT_LOG", log.toLocal8Bit());
    qputenv("FAKE_TESSERACT_INPUT_DIR", folder.path().toLocal8Bit());
    qputenv("FAKE_TESSERACT_STDERR", "part three is broken");
    PartedRun pass(fake("tesseract-one-part-fails.sh"), prose_page().image, {}, time_limit_for, {},
                   6);
    const Outcome outcome = run(pass);
    QVERIFY(!outcome.output);
    // The message has to carry both what the failing process wrote to its error output and its
    // exit status.
    QVERIFY2(outcome.failure.contains(QStringLiteral("part three is broken")) &&
                 outcome.failure.contains(QStringLiteral("exit status 3")),
             qPrintable(outcome.failure));
    const QList<qint64> pids = started_pids(log);
    // Every part has logged a start, and there is more than one, so the checks below also cover
    // the processes that did not fail themselves.
    QCOMPARE(pids.size(), pass.part_count());
    QVERIFY(pids.size() > 1);
    for (const qint64 pid : pids)
        QVERIFY2(!fake_tesseract::process_exists(pid), qPrintable(QString::number(pid)));
    // Catches a child that was started but never wrote a line to the log, which the loop over the
    // logged ids cannot see.
    QVERIFY(fake_tesseract::child_processes().isEmpty());
}

void TestOcrParallel::cancel_leaves_no_process() {
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("log"));
    qputenv("FAKE_TESSERACT_LOG", log.toLocal8Bit());
    PartedRun pass(fake("tesseract-reads-then-hangs.sh"), prose_page().image, {}, time_limit_for,
                   {}, 5);
    QSignalSpy finished(&pass, &PartedRun::finished);
    QSignalSpy failed(&pass, &PartedRun::failed);
    pass.start();
    // Waits until every part's process has logged its start, so that cancel() meets running
    // processes and not some still to be launched.
    QTRY_COMPARE_WITH_TIMEOUT(started_pids(log).size(), pass.part_count(), 30000);
    pass.cancel();
    // No event loop runs between cancel() and these checks, so the processes must be gone by the
    // time cancel() returns.
    for (const qint64 pid : started_pids(log))
        QVERIFY(!fake_tesseract::process_exists(pid));
    QVERIFY(fake_tesseract::child_processes().isEmpty());
    // Delivers events still queued, so that a late finished or failed signal would reach the spies
    // before they are checked: a cancelled pass reports neither.
    QCoreApplication::processEvents();
    QVERIFY(finished.isEmpty() && failed.isEmpty());
}

// Below the size where parts pay, the image goes whole, on the process
// that waits for it, and the output is Tesseract's own.
void TestOcrParallel::small_image_goes_whole_to_one_process() {
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("log"));
    qputenv("FAKE_TESSERACT_LOG", log.toLocal8Bit());
    qputenv("FAKE_TESSERACT_ECHO_SIZE", "1");
    const QString program = fake("fake-tesseract.sh");
    std::vector<std::unique_ptr<QProcess>> waiting;
    waiting.push_back(std::make_unique<QProcess>());
    waiting.back()->start(program, {QStringLiteral("stdin"), QStringLiteral("stdout")});
    QVERIFY(waiting.back()->waitForStarted());
    // The id is noted now because the vector is moved into the pass below, which takes over the
    // process and leaves nothing here to ask.
    const qint64 waiting_pid = waiting.back()->processId();
    GreyImage small{1300, 1300, std::vector<std::uint8_t>(1300 * 1300, 255)};
    PartedRun pass(program, small, {}, time_limit_for, std::move(waiting));
    const Outcome outcome = run(pass);
    QVERIFY2(outcome.output, qPrintable(outcome.failure));
    QCOMPARE(pass.part_count(), 1);
    // The fake answers with the number of bytes it received. A match with the encoded size of
    // `small` shows that the whole image arrived, and the kept form feed that the output was not
    // rewritten.
    QCOMPARE(*outcome.output, QStringLiteral("size %1\n\f").arg(encode_pgm(small).size()));
    // The only start logged is that of the waiting process, so the pass launched no second one.
    QCOMPARE(started_pids(log), QList<qint64>{waiting_pid});
}

// The joined output reads as one process's: one table, each word's box
// in the whole image's pixels and its block numbered on, then the texts.
void TestOcrParallel::tsv_boxes_move_to_the_whole_image() {
    // Every part reports its word at the same place, (12, 20), in block 1, so any difference in
    // the joined output comes from the joining.
    const auto part_output = [](const QString& word) {
        return QStringLiteral("level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\t"
                              "top\twidth\theight\tconf\ttext\n"
                              "1\t1\t0\t0\t0\t0\t0\t0\t300\t100\t-1\t\n"
                              "5\t1\t1\t1\t1\t1\t12\t20\t48\t15\t96.5\t") +
               word + QStringLiteral("\n") + word + QStringLiteral("\n\f");
    };
    const std::vector<Part> parts = {{QRect(0, 0, 300, 80), Join::paragraph, 1},
                                     {QRect(0, 80, 300, 100), Join::line, 1}};
    const QString joined =
        join_outputs({part_output(QStringLiteral("Hello")), part_output(QStringLiteral("world"))},
                     parts, QSize(300, 180), true);
    const Reading reading = parse_tesseract_output(joined);
    // The form feed that ended the first text is gone and only the last one stays, so the result
    // looks like the output for a single page.
    QCOMPARE(reading.text, QStringLiteral("Hello\nworld\n\f"));
    QCOMPARE(reading.words.size(), std::size_t{2});
    // Left and top each lose 10 pixels of border: (12, 20) becomes (2, 10). The second part starts
    // at row 80, so its top becomes 20 - 10 + 80 = 90.
    QCOMPARE(reading.words[0].box, QRect(2, 10, 48, 15));
    QCOMPARE(reading.words[0].block, 1);
    QCOMPARE(reading.words[1].box, QRect(2, 90, 48, 15));
    QCOMPARE(reading.words[1].block, 2);
    QCOMPARE(reading.words[1].text, QStringLiteral("world"));
    // One page row remains, with the 300 by 180 size passed to join_outputs rather than the 300 by
    // 100 of each part.
    QVERIFY(joined.contains(QStringLiteral("\n1\t1\t0\t0\t0\t0\t0\t0\t300\t180\t-1\t\n")));
}

// Each part's process writes its TSV and then its text, rows without a word
// ending in an empty cell; every word comes once, in order down the page.
void TestOcrParallel::tsv_and_text_of_each_part_are_told_apart() {
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("log"));
    qputenv("FAKE_TESSERACT_LOG", log.toLocal8Bit());
    // The doubled backslashes put a backslash and a letter into the variable, not real tabs and
    // newlines.
    qputenv("FAKE_TESSERACT_TEXT",
            "level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\tword_num\\tleft\\ttop"
            "\\twidth\\theight\\tconf\\ttext\\n"
            "1\\t1\\t0\\t0\\t0\\t0\\t0\\t0\\t300\\t60\\t-1\\t\\n"
            "2\\t1\\t1\\t0\\t0\\t0\\t12\\t20\\t48\\t15\\t-1\\t\\n"
            "5\\t1\\t1\\t1\\t1\\t1\\t12\\t20\\t48\\t15\\t96.9\\tHello\\n"
            "Hello\\n\\f");
    const QStringList options = first_pass_options();
    PartedRun pass(fake("fake-tesseract.sh"), prose_page().image, options, time_limit_for, {}, 4);
    const Outcome outcome = run(pass);
    QVERIFY2(outcome.output, qPrintable(outcome.failure));
    const int parts = pass.part_count();
    QVERIFY(parts > 1);
    for (const QString& arguments : fake_tesseract::run_arguments(log))
        QCOMPARE(arguments, QStringLiteral("stdin stdout ") + options.join(u' '));
    const Reading reading = parse_tesseract_output(*outcome.output);
    // Each process gives the same output, so there must be one "Hello" per part. A table row left
    // in the text would raise the count and bring in tabs.
    QCOMPARE(reading.text.count(QStringLiteral("Hello")), parts);
    QVERIFY(!reading.text.contains(u'\t'));
    QCOMPARE(int(reading.words.size()), parts);
    // All parts report the same box and block number, so both can rise strictly only if each
    // part's offset and the blocks before it have been added.
    for (std::size_t i = 1; i < reading.words.size(); ++i) {
        QVERIFY(reading.words[i].box.top() > reading.words[i - 1].box.top());
        QVERIFY(reading.words[i].block > reading.words[i - 1].block);
    }
}

// The pages are drawn with QFont and QPainter, and fonts need a GUI application object, which the
// guiless main would not create.
QTEST_MAIN(TestOcrParallel)
#include "test_ocr_parallel.moc"
