// What Tesseract's TSV says about a reading (its words, the signature of a
// table read column by column, the confidence), and the plan of passes
// that follows from it.
#include "ocr_engine/layout.h"
#include "ocr_engine/reading_plan.h"

#include <QObject>
#include <QTest>

using namespace ocr_engine;

namespace {

using Words = std::vector<Word>;
using Passes = QList<Pass>;

// Boxes are synthetic: 10 pixels a character and 12 high, so "Cell" is 40 wide. Confidence
// defaults to 95, high enough that a plan row asks for no second look unless it sets a lower one.
Word word(int block, int line, int left, int top, const QString& text, double confidence = 95) {
    return {block, 1, line, QRect(left, top, 10 * int(text.size()), 12), confidence, text};
}

// A table of `rows` rows and `columns` columns, each column one block, as
// Tesseract's page layout splits one.
Words split_table(int rows, int columns, const QString& cell = QStringLiteral("Cell")) {
    // Columns form the outer loop, so the words come in the order of a column-wise reading, and
    // line numbers start again at 1 in each block. With "Cell" a gap of 80 pixels stays between
    // columns that start 120 apart.
    Words words;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            words.push_back(word(c + 1, r + 1, c * 120, r * 30, cell));
    return words;
}

// The same table read row by row: one block, a line per row.
Words rows_read_across(int rows, int columns) {
    // The boxes are the same as in split_table; only block, line and word order differ. A
    // different verdict on the two can therefore come only from how the words are grouped.
    Words words;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            words.push_back(word(1, r + 1, c * 120, r * 30, QStringLiteral("Cell")));
    return words;
}

// Two columns of prose side by side, each a block, lines of a few words.
Words prose_columns(const QStringList& left, const QStringList& right) {
    Words words;
    // Lines with the same index get the same top in both columns, so they lie side by side. Each
    // word starts 6 pixels after the one before: "The committee" puts "The" at 0 and "committee"
    // at 36, ending at 126, well short of the second column at 220.
    const auto add = [&](int block, int x, const QStringList& lines) {
        for (int l = 0; l < lines.size(); ++l) {
            int at = x;
            for (const QString& w : lines[l].split(u' ')) {
                words.push_back(word(block, l + 1, at, l * 16, w));
                at += 10 * int(w.size()) + 6;
            }
        }
    };
    add(1, 0, left);
    add(2, 220, right);
    return words;
}

const QString TSV_HEADER = QStringLiteral("level\tpage_num\tblock_num\tpar_num\tline_num\tword_"
                                          "num\tleft\ttop\twidth\theight\tconf\ttext\n");

Reading reading(const QString& text, const Words& words = {}) {
    return {text, words};
}

// Both words carry the same confidence, so the weighted mean is that number whatever their
// lengths, and a plan row can state directly on which side of the limit it lies.
Words confident(double confidence) {
    return {word(1, 1, 0, 0, QStringLiteral("Quarterly"), confidence),
            word(1, 1, 100, 0, QStringLiteral("figures"), confidence)};
}

// What the plan asks for when fed these readings in turn, and its text.
struct Script {
    int factor;
    std::vector<Reading> readings;
};

} // namespace

class TestOcrLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_output_data();
    void parse_output();
    void split_table_signature_data();
    void split_table_signature();
    void confidence_weighted_by_characters();
    void plan_data();
    void plan();
    void first_pass_options_fit_a_prestarted_process();
};

void TestOcrLayout::parse_output_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<int>>("blocks");
    // The rows of levels 1, 2 and 4 have confidence -1 and no text, so only the two level 5 rows
    // become words. The text starts right after the last table row and keeps its blank line and
    // form feed.
    QTest::addRow("TSV, then the text")
        << TSV_HEADER + "1\t1\t0\t0\t0\t0\t0\t0\t500\t80\t-1\t\n"
                        "2\t1\t1\t0\t0\t0\t11\t15\t166\t50\t-1\t\n"
                        "4\t1\t1\t1\t1\t0\t12\t15\t152\t15\t-1\t\n"
                        "5\t1\t1\t1\t1\t1\t12\t15\t48\t15\t96.254105\tHello\n"
                        "5\t1\t2\t1\t1\t2\t68\t15\t52\t15\t91.5\tworld\n"
                        "Hello\n\nworld\n\f"
        << QStringLiteral("Hello\n\nworld\n\f") << QStringList{"Hello", "world"}
        << QList<int>{1, 2};
    // The first row has neither text nor a real confidence; the second has a confidence of 80 but
    // only a space for text. Confidence alone does not make a word.
    QTest::addRow("words without text or confidence left out")
        << TSV_HEADER + "5\t1\t1\t1\t1\t1\t0\t0\t9\t9\t-1\t\n"
                        "5\t1\t1\t1\t1\t2\t0\t0\t9\t9\t80\t \n"
                        "5\t1\t1\t1\t1\t3\t0\t0\t9\t9\t80\tkept\n"
                        "kept\n"
        << QStringLiteral("kept\n") << QStringList{"kept"} << QList<int>{1};
    QTest::addRow("TSV of an empty page, no text")
        << TSV_HEADER + "1\t1\t0\t0\t0\t0\t0\t0\t200\t80\t-1\t\n"
        << QString() << QStringList{} << QList<int>{};
    // The output starts with "level" and holds a tab, like a TSV header, but it is not the header,
    // so it must come back unchanged as text.
    QTest::addRow("plain text only (no TSV asked for)")
        << QStringLiteral("level one\tnot a table\nsecond line\n")
        << QStringLiteral("level one\tnot a table\nsecond line\n") << QStringList{} << QList<int>{};
    QTest::addRow("empty") << QString() << QString() << QStringList{} << QList<int>{};
}

void TestOcrLayout::parse_output() {
    QFETCH(QString, output);
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(QList<int>, blocks);
    const Reading parsed = parse_tesseract_output(output);
    QCOMPARE(parsed.text, text);
    QStringList texts;
    QList<int> block_numbers;
    // Collected into lists so that the comparisons below check the number and order of the words
    // as well as their values.
    for (const Word& w : parsed.words) {
        texts << w.text;
        block_numbers << w.block;
    }
    QCOMPARE(texts, words);
    QCOMPARE(block_numbers, blocks);
}

void TestOcrLayout::split_table_signature_data() {
    QTest::addColumn<Words>("words");
    QTest::addColumn<bool>("split");
    QTest::addRow("four columns, each a block") << split_table(4, 4) << true;
    QTest::addRow("three rows of two columns") << split_table(3, 2) << true;
    QTest::addRow("one row of two cells: too few lines") << split_table(1, 2) << false;
    QTest::addRow("the same table read row by row") << rows_read_across(4, 4) << false;
    // The cell has 17 characters, just past the limit the row names. Every other condition matches
    // the split tables above, so cell length alone turns the verdict.
    QTest::addRow("long cells: a median over 15 characters")
        << split_table(4, 3, QStringLiteral("Considerably_long")) << false;
    // The first block covers rows 0 to 101 and the second starts at 200 with the same left edge.
    // There are two blocks of short lines, but no line has a neighbour in the other block.
    Words stacked = split_table(4, 1);
    Words below = split_table(4, 1);
    for (Word& w : below) {
        w.block = 2;
        w.box.translate(0, 200);
    }
    stacked.insert(stacked.end(), below.begin(), below.end());
    QTest::addRow("blocks above each other, none beside") << stacked << false;
    // Narrow prose columns are short and side by side too; their lines go
    // on with a sentence.
    QTest::addRow("two narrow prose columns")
        << prose_columns(
               {"The committee", "met on Tuesday", "to review the", "budget for the",
                "coming year."},
               {"Join us at 9:30", "in Room 204 for", "the design review", "of the new", "plant."})
        << false;
    QTest::addRow("two monospace prose columns, three words a line")
        << prose_columns({"She kept notes", "of each test,", "with the date", "and weather."},
                         {"When power failed", "the generator", "started within", "seconds."})
        << false;
    // Built by the same helper as the prose rows above, with the same two blocks side by side, yet
    // it counts as a split table. The shape and wording of the lines have to decide, not the
    // positions.
    QTest::addRow("label and value columns of a form")
        << prose_columns({"First name:", "Last name:", "Email:", "City:"},
                         {"Maria", "Lindqvist", "maria@example.com", "Edinburgh"})
        << true;
    QTest::addRow("nothing") << Words{} << false;
}

void TestOcrLayout::split_table_signature() {
    QFETCH(Words, words);
    QFETCH(bool, split);
    QCOMPARE(reads_like_split_table(words), split);
}

void TestOcrLayout::confidence_weighted_by_characters() {
    // No words gives no confidence rather than 0, which would look like a very doubtful reading
    // and set off a second look.
    QCOMPARE(weighted_confidence({}), std::optional<double>());
    // 90 over 9 characters and 40 over 2.
    const Words words{word(1, 1, 0, 0, QStringLiteral("Carefully"), 90),
                      word(1, 1, 0, 0, QStringLiteral("by"), 40)};
    QCOMPARE(weighted_confidence({words[0]}), std::optional<double>(90));
    // (810 + 80) / 11 is about 80.9, where a plain mean of the two words would give 65. Taking the
    // value out of the optional lets QCOMPARE compare doubles with its tolerance instead of
    // exactly.
    QCOMPARE(*weighted_confidence(words), (90.0 * 9 + 40.0 * 2) / 11);
}

// A pass is written as {factor, page segmentation mode}. Each row gives the readings in the order
// the plan receives them, the passes it must ask for, and the trimmed text it must end with.
void TestOcrLayout::plan_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<std::vector<Reading>>("readings");
    QTest::addColumn<Passes>("passes");
    QTest::addColumn<QString>("text");
    const auto R = [](const QString& text, const Words& words) { return reading(text, words); };
    QTest::addRow("a confident reading: one pass")
        << 3 << std::vector<Reading>{R("Quarterly figures\n", confident(93))} << Passes{{3, 3}}
        << "Quarterly figures";
    // Spaces, newlines and form feeds alone count as nothing read. The factor stays at 4 for the
    // mode 6 pass, and when that is blank too the plan ends with empty text instead of trying a
    // lower factor.
    QTest::addRow("nothing read: mode 6 on the same image, whatever it gives")
        << 4 << std::vector<Reading>{R(" \n\f", {}), R("  ", {})} << Passes{{4, 3}, {4, 6}} << "";
    QTest::addRow("nothing read, then mode 6 reads")
        << 2 << std::vector<Reading>{R("\f", {}), R("block\n", confident(90))}
        << Passes{{2, 3}, {2, 6}} << "block";
    QTest::addRow("a split table: mode 4 at the same factor, its text")
        << 3
        << std::vector<Reading>{R("columns", split_table(4, 3)), R("rows", rows_read_across(4, 3))}
        << Passes{{3, 3}, {3, 4}} << "rows";
    // Mode 6 comes only after mode 4 has itself given a split table; in the row above, where mode
    // 4 reads across, the plan stops after two passes.
    QTest::addRow("mode 4 keeps the table apart: one uniform block")
        << 2
        << std::vector<Reading>{R("columns", split_table(4, 3)), R("still", split_table(4, 3)),
                                R("rows", rows_read_across(4, 3))}
        << Passes{{2, 3}, {2, 4}, {2, 6}} << "rows";
    QTest::addRow("mode 4 reads nothing: the layout reading stays")
        << 3 << std::vector<Reading>{R("columns", split_table(4, 3)), R("", {})}
        << Passes{{3, 3}, {3, 4}} << "columns";
    // The factor steps down from 4 to 2. Rows below show 3 also going to 2, and 2 going to 1.
    QTest::addRow("doubtful at x4: a second look at x2, the more confident kept")
        << 4 << std::vector<Reading>{R("doubtful", confident(60)), R("sure", confident(88))}
        << Passes{{4, 3}, {2, 3}} << "sure";
    QTest::addRow("doubtful at x4, less sure at x2: the first kept")
        << 4 << std::vector<Reading>{R("doubtful", confident(60)), R("worse", confident(50))}
        << Passes{{4, 3}, {2, 3}} << "doubtful";
    QTest::addRow("doubtful at x2: the second look at x1")
        << 2 << std::vector<Reading>{R("doubtful", confident(70)), R("sure", confident(85))}
        << Passes{{2, 3}, {1, 3}} << "sure";
    QTest::addRow("doubtful at x1: nothing lower to try")
        << 1 << std::vector<Reading>{R("doubtful", confident(40))} << Passes{{1, 3}} << "doubtful";
    // The limit is inclusive: 80 ends the plan after one pass, while 70 in a row above asks for a
    // second look.
    QTest::addRow("just confident enough at 80")
        << 4 << std::vector<Reading>{R("sure", confident(80))} << Passes{{4, 3}} << "sure";
    // The x3 mode 4 reading cures the split but has confidence 50, so x2 is tried. Its mode 3
    // reading is split again and gets its own mode 4 pass, whose confidence of 95 beats 50. A
    // second look thus goes through the table check as well.
    QTest::addRow("a doubtful split table: the second look reads it as a table too")
        << 3
        << std::vector<Reading>{R("columns", split_table(4, 3, "Ce11")),
                                R("rows 3",
                                  [] {
                                      // Lowers every word to 50, since rows_read_across offers no
                                      // confidence of its own to set.
                                      Words w = rows_read_across(4, 3);
                                      for (Word& x : w)
                                          x.confidence = 50;
                                      return w;
                                  }()),
                                R("columns", split_table(4, 3)),
                                R("rows 2", rows_read_across(4, 3))}
        << Passes{{3, 3}, {3, 4}, {2, 3}, {2, 4}} << "rows 2";
    QTest::addRow("a second look that reads nothing: the first kept")
        << 3 << std::vector<Reading>{R("doubtful", confident(50)), R("", {})}
        << Passes{{3, 3}, {2, 3}} << "doubtful";
    // Text without words has no confidence to doubt and no boxes to show a split, so one pass ends
    // the plan even at x4.
    QTest::addRow("no TSV (a Tesseract that gives text only): taken as it is")
        << 4 << std::vector<Reading>{R("  text only\n", {})} << Passes{{4, 3}} << "text only";
}

void TestOcrLayout::plan() {
    QFETCH(int, factor);
    QFETCH(std::vector<Reading>, readings);
    QFETCH(Passes, passes);
    QFETCH(QString, text);
    ReadingPlan plan(factor);
    Passes asked;
    // next() and record() must alternate, because each reading decides the following pass. A plan
    // that stops too early fails inside the loop.
    for (const Reading& r : readings) {
        const std::optional<Pass> pass = plan.next();
        QVERIFY2(pass, "the plan ended before its readings did");
        asked << *pass;
        plan.record(r);
    }
    // After the last reading the plan must ask for nothing more; otherwise it wants more passes
    // than the row supplies readings for.
    QCOMPARE(plan.next(), std::optional<Pass>());
    QCOMPARE(asked, passes);
    QCOMPARE(plan.text(), text);
    QCOMPARE(plan.passes(), int(passes.size()));
}

void TestOcrLayout::first_pass_options_fit_a_prestarted_process() {
    QCOMPARE(first_pass_options(), (QStringList{"txt", "tsv"}));
    // The options are the same at factors 4 and 1, so a process can be started with them before
    // the factor is known.
    QCOMPARE(ReadingPlan(4).next()->options(), first_pass_options());
    QCOMPARE(ReadingPlan(1).next()->options(), first_pass_options());
    // A mode other than 3 adds --psm ahead of the output formats, so a process started with the
    // first pass's options does not fit such a pass.
    QCOMPARE((Pass{2, 4}.options()), (QStringList{"--psm", "4", "txt", "tsv"}));
}

QTEST_MAIN(TestOcrLayout)
#include "test_ocr_layout.moc"
