// The text tools: em-dash removal, the AI-signal analysis, its report and the tips.
#include "text_tools/measures.h"
#include "text_tools/text_tools.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>
#include <string>

using text_tools::AiLevel;
using text_tools::AiSignalReport;
using text_tools::AiStatus;
namespace internal = text_tools::internal;

namespace {

std::string str(const QByteArray& bytes) {
    return bytes.toStdString();
}

// The length is passed explicitly because a string_view need not end in a NUL and may hold one
// inside.
QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Decodes with the same function the analysis helpers use, so lengths in the rows are code points,
// not bytes: "é" is two bytes but counts as 1.
int code_points(std::string_view text) {
    return static_cast<int>(internal::decode_utf8(text).size());
}

// `count` filler words that no check reacts to.
std::string filler(int count) {
    std::string out;
    // The separator goes before every word but the first, so no blank trails. The result has 5 *
    // count - 1 code points: 40 words give 199, one short of the 200 that the size check needs.
    for (int k = 0; k < count; ++k)
        out += k == 0 ? "plan" : " plan";
    return out;
}

// Lengthens the last word (text must end in a letter) to exactly `length` code points.
std::string pad_to(std::string text, int length) {
    // The text must not already be longer than `length`: a negative difference, cast to size_t
    // below, would become a huge count.
    const int missing = length - code_points(text);
    Q_ASSERT(missing >= 0);
    // An 'x' is one byte and one code point, so the missing count serves as a byte count here. It
    // joins the last word, which leaves the word count unchanged.
    text.append(static_cast<std::size_t>(missing), 'x');
    return text;
}

// `words` filler words with `dashes` em dashes between the first words.
std::string dashed_text(int words, int dashes, int length) {
    std::string out = "plan";
    // Dash or blank, a gap is one code point and separates two words, so the dash count changes
    // neither the length nor the number of words. Keep `dashes` below `words`, since there are
    // only words - 1 gaps to fill.
    for (int k = 1; k < words; ++k)
        out += k <= dashes ? "—plan" : " plan";
    return pad_to(out, length);
}

// Keeps the order of the report, so comparing the list checks wording, order and the absence of
// further signals at once.
QStringList signal_list(const AiSignalReport& report) {
    QStringList out;
    for (const std::string& signal : report.signals)
        out << QString::fromStdString(signal);
    return out;
}

// The internal counters work on decoded code points, while the rows hold UTF-8; this is the bridge
// between them.
std::u32string u32(const QByteArray& utf8) {
    return internal::decode_utf8(str(utf8));
}

} // namespace

// Qt Test pairs each slot with the slot of the same name plus "_data", which builds its rows; the
// test then runs once per row. Some tests go through the public functions and check status, score,
// level and signal texts; others call one counter in text_tools::internal directly, so that a
// wrong count is seen apart from the scoring. Texts meant for one signal are built to keep the
// other checks quiet: fewer than 120 words, for instance, keeps the contraction check out.
class TestTextTools : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void remove_em_dashes_data();
    void remove_em_dashes();
    void remove_em_dashes_worked_example();
    void join_lines_data();
    void join_lines();

    void assess_size_data();
    void assess_size();
    void whitespace_set_data();
    void whitespace_set();
    void word_count_data();
    void word_count();

    void dash_signal_data();
    void dash_signal();
    void phrases_data();
    void phrases();
    void wording_signal_data();
    void wording_signal();
    void contractions_data();
    void contractions();
    void contraction_signal_data();
    void contraction_signal();
    void sentences_data();
    void sentences();
    void uniformity_signal_data();
    void uniformity_signal();
    void triads_data();
    void triads();
    void list_markers_data();
    void list_markers();
    void enumerators_data();
    void enumerators();
    void lower_case_data();
    void lower_case();
    void levels_data();
    void levels();
    void all_signals_capped();
    void invalid_utf8_does_not_crash();

    void report_text_data();
    void report_text();
    void tips_content();
};

// ---------------------------------------------------------------------------

void TestTextTools::remove_em_dashes_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("count");

    QTest::addRow("empty") << QByteArray() << QByteArray() << 0;
    QTest::addRow("no dash") << QByteArray("plain text") << QByteArray("plain text") << 0;
    QTest::addRow("joined by em dash") << QByteArray("a—b") << QByteArray("a b") << 1;
    // Spaces and tabs on both sides belong to the dash, so one space replaces the whole run.
    QTest::addRow("blanks around em dash") << QByteArray("a  \t—\t  b") << QByteArray("a b") << 1;
    // Both dashes are counted, yet they leave a single space between the words.
    QTest::addRow("two em dashes in a row") << QByteArray("a——b") << QByteArray("a b") << 2;
    QTest::addRow("two em dashes apart") << QByteArray("a — — b") << QByteArray("a b") << 2;
    QTest::addRow("horizontal bar") << QByteArray("a ― b") << QByteArray("a b") << 1;
    // An en dash is removed when it has a blank on both sides. The three rows after this one lack
    // at least one of them and keep theirs, since such a dash can stand for a range.
    QTest::addRow("spaced en dash") << QByteArray("a \t– b") << QByteArray("a b") << 1;
    // The double space before "see" has to survive too: with nothing removed, the text comes back
    // unchanged.
    QTest::addRow("en dash range stays")
        << QByteArray("pages 4–7,  see") << QByteArray("pages 4–7,  see") << 0;
    QTest::addRow("en dash blank before only")
        << QByteArray("a –b  !") << QByteArray("a –b  !") << 0;
    QTest::addRow("en dash blank after only")
        << QByteArray("a– b  !") << QByteArray("a– b  !") << 0;
    // The em dash takes the blanks on both its sides. The en dash then has none left before it, so
    // it does not count as spaced and stays, and the count is 1.
    QTest::addRow("blanks between dashes belong to the first")
        << QByteArray("a — – b") << QByteArray("a – b") << 1;
    QTest::addRow("other dashes untouched")
        << QByteArray("a - b -- c ‒ d − e") << QByteArray("a - b -- c ‒ d − e") << 0;
    // The space put in place of the dash would stand before a full stop, so it goes as well.
    QTest::addRow("dash before full stop") << QByteArray("word —.") << QByteArray("word.") << 1;
    QTest::addRow("dash then blanks and comma")
        << QByteArray("word —  , next") << QByteArray("word, next") << 1;
    // No trimming at the ends: the space that replaces the dash stays, even with nothing after it.
    QTest::addRow("dash at the end") << QByteArray("end—") << QByteArray("end ") << 1;
    QTest::addRow("dash at line start") << QByteArray("a\n—b\n") << QByteArray("a\n b\n") << 1;
    QTest::addRow("dash before line feed") << QByteArray("a—\nb") << QByteArray("a \nb") << 1;
    // If line feeds counted as blanks, the three lines would collapse into "a b". Instead the
    // middle line keeps a single space.
    QTest::addRow("line feeds are not blanks")
        << QByteArray("a\n—\nb") << QByteArray("a\n \nb") << 1;
    // No-break spaces are left standing on both sides, so the new space ends up between them.
    QTest::addRow("no-break spaces are not blanks")
        << QByteArray("a\u00A0—\u00A0b") << QByteArray("a\u00A0 \u00A0b") << 1;
    QTest::addRow("double space kept without dash")
        << QByteArray("One.  Two !") << QByteArray("One.  Two !") << 0;
    // One removed dash switches on the tidying of the whole text: the double space after "One."
    // and the space before "!" lie far from the dash and still go.
    QTest::addRow("double space tidied once a dash goes")
        << QByteArray("One.  Two ! a—b") << QByteArray("One. Two! a b") << 1;
    QTest::addRow("two tabs become a space")
        << QByteArray("a\t\tb c—d") << QByteArray("a b c d") << 1;
    // A run of two or more blanks is reduced to a space, but a tab on its own is left alone unless
    // punctuation follows it.
    QTest::addRow("single tab stays") << QByteArray("a\tb—c") << QByteArray("a\tb c") << 1;
    QTest::addRow("tab before punctuation goes")
        << QByteArray("a\t; b—c ?") << QByteArray("a; b c?") << 1;
    // Indentation is a run of blanks like others, so four spaces shrink to one. Text where the
    // indent matters loses it as soon as a dash is removed.
    QTest::addRow("indentation reduced")
        << QByteArray("    code—x\n") << QByteArray(" code x\n") << 1;
    QTest::addRow("CR LF kept") << QByteArray("a — b\r\nc") << QByteArray("a b\r\nc") << 1;
}

void TestTextTools::remove_em_dashes() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(int, count);
    // The count is of dashes, not of replaced runs: "a — — b" gives 2 although one space is left.
    const auto [result, removed] = text_tools::remove_em_dashes(str(input));
    QCOMPARE(bytes(result), expected);
    QCOMPARE(removed, count);
}

// The dictionary of the join rule's cases: what is_word is asked and knows.
const QStringList JOIN_WORDS{"entries", "hyphen", "überall", "recognised"};

void TestTextTools::join_lines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("joined");
    QTest::addColumn<QStringList>("asked"); // the words is_word was asked about, in order
    // Means that is_word must not be asked at all, which is a stronger demand than an answer of
    // no.
    const QStringList none;
    QTest::addRow("empty") << QByteArray("") << QByteArray("") << none;
    QTest::addRow("one line stays") << QByteArray("One line.") << QByteArray("One line.") << none;
    QTest::addRow("a paragraph's lines join with a space")
        << QByteArray("Text from a\nnarrow column\ncomes back.")
        << QByteArray("Text from a narrow column comes back.") << none;
    QTest::addRow("a blank line between paragraphs stays")
        << QByteArray("First one\nhere.\n\nSecond one\nhere.")
        << QByteArray("First one here.\n\nSecond one here.") << none;
    QTest::addRow("several blank lines stay")
        << QByteArray("a\nb\n\n\nc") << QByteArray("a b\n\n\nc") << none;
    // The blank line is kept with its own spaces and tab; it separates paragraphs but is not
    // cleaned up.
    QTest::addRow("a line of blanks counts as blank and stays")
        << QByteArray("a\nb\n  \t\nc\nd") << QByteArray("a b\n  \t\nc d") << none;
    // Blanks at the end of the first line and the indent of the next go together with the break,
    // or the joined text would have gaps inside.
    QTest::addRow("blanks around a break become one space")
        << QByteArray("a  \n    b") << QByteArray("a b") << none;
    QTest::addRow("the paragraph's own indent stays")
        << QByteArray("  Indented\nparagraph") << QByteArray("  Indented paragraph") << none;
    QTest::addRow("a final line feed stays") << QByteArray("a\nb\n") << QByteArray("a b\n") << none;
    // The carriage return goes with a break that is joined and stays with one that is kept, so the
    // output does not mix line ends.
    QTest::addRow("Windows line ends")
        << QByteArray("a\r\nb\r\n\r\nc\r\n") << QByteArray("a b\r\n\r\nc\r\n") << none;
    QTest::addRow("a hyphenated word the dictionary knows is joined")
        << QByteArray("the en-\ntries of the index") << QByteArray("the entries of the index")
        << QStringList{"entries"};
    // The parts are asked as one word, "longterm". On a no, the hyphen is taken as part of the
    // word, and a space after it would give "long- term".
    QTest::addRow("one it does not know keeps its hyphen, without a space")
        << QByteArray("a long-\nterm plan") << QByteArray("a long-term plan")
        << QStringList{"longterm"};
    // The question is built from the letters touching the hyphen: "(" and ")," are left out, since
    // a dictionary would not know "(entries),".
    QTest::addRow("the words around it are not part of the question")
        << QByteArray("(en-\ntries), more") << QByteArray("(entries), more")
        << QStringList{"entries"};
    // The case is passed on as it stands. The lookup here is case-sensitive and holds just
    // "entries", so "Entries" is unknown and the hyphen stays.
    QTest::addRow("capitalised, asked as written")
        << QByteArray("En-\ntries follow") << QByteArray("En-tries follow")
        << QStringList{"Entries"};
    QTest::addRow("letters beyond ASCII")
        << QByteArray("über-\nall") << QByteArray("überall") << QStringList{"überall"};
    QTest::addRow("the Unicode hyphen too")
        << QByteArray("en\xe2\x80\x90\ntries") << QByteArray("entries") << QStringList{"entries"};
    // "hyphen" is in the dictionary, so the empty question list shows that it was not consulted: a
    // soft hyphen marks a possible break and is no part of the spelling.
    QTest::addRow("a soft hyphen always goes")
        << QByteArray("hy\xc2\xad\nphen") << QByteArray("hyphen") << none;
    // Letters are needed on both sides of the hyphen for a question. With a digit after it the
    // hyphen stays, and still no space is put in.
    QTest::addRow("a number after the hyphen keeps it")
        << QByteArray("pre-\n2024 prices") << QByteArray("pre-2024 prices") << none;
    QTest::addRow("numbers on both sides keep it")
        << QByteArray("pages 10-\n20") << QByteArray("pages 10-20") << none;
    // A blank before the hyphen makes it a dash between words, so the break becomes a space as
    // usual.
    QTest::addRow("a spaced dash is no broken word")
        << QByteArray("this -\nthat") << QByteArray("this - that") << none;
    QTest::addRow("a line of a hyphen alone")
        << QByteArray("-\nitem") << QByteArray("- item") << none;
    // The blank line ends the paragraph, so the two halves are not brought together even though
    // "entries" is known.
    QTest::addRow("a hyphen before a blank line stays")
        << QByteArray("en-\n\ntries") << QByteArray("en-\n\ntries") << none;
    // Blanks on either side of the break are dropped before the hyphen is looked for; otherwise
    // the line would seem to end in a space.
    QTest::addRow("blanks after the hyphen do not hide it")
        << QByteArray("recog-  \n  nised text") << QByteArray("recognised text")
        << QStringList{"recognised"};
    QTest::addRow("a capital after the hyphen is asked too")
        << QByteArray("anti-\nAmerican") << QByteArray("anti-American")
        << QStringList{"antiAmerican"};
}

void TestTextTools::join_lines() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, joined);
    QFETCH(QStringList, asked);
    QStringList questions;
    // Answers from JOIN_WORDS and records each question through the reference to `questions`, so
    // the test sees both the result and how it was reached.
    const auto is_word = [&](std::string_view word) {
        const QString w = QString::fromUtf8(word.data(), qsizetype(word.size()));
        questions.append(w);
        return JOIN_WORDS.contains(w);
    };
    QCOMPARE(QByteArray::fromStdString(text_tools::join_lines(text.toStdString(), is_word)),
             joined);
    // This has to come before the second pass, which uses the same lambda and could add questions
    // of its own.
    QCOMPARE(questions, asked);
    // Joined once, there is nothing left to join.
    QCOMPARE(QByteArray::fromStdString(text_tools::join_lines(joined.toStdString(), is_word)),
             joined);
}

void TestTextTools::remove_em_dashes_worked_example() {
    // Three spaced em dashes, each followed by a word, in 1,234 code points:
    // each " — " becomes one space.
    std::string text = "Start — middle é text — more ü text — end ";
    // The text ends in a blank, so an "x" is added first to give pad_to a word to lengthen.
    text = pad_to(text + "x", 1234);
    QCOMPARE(code_points(text), 1234);
    const auto [result, count] = text_tools::remove_em_dashes(text);
    QCOMPARE(count, 3);
    // Each dash with its two blanks is three code points and becomes one, which saves 2: 1234 - 3
    // * 2 = 1228.
    QCOMPARE(code_points(result), 1228);
}

// ---------------------------------------------------------------------------

void TestTextTools::assess_size_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("status");

    // filler(40) is already 199 code points long, so 199 adds nothing and 200 adds one "x"; both
    // keep 40 words. The rows therefore differ in length alone.
    const auto forty_words = [](int length) {
        return QByteArray::fromStdString(pad_to(filler(40), length));
    };
    QTest::addRow("empty") << QByteArray() << int(AiStatus::empty);
    // Surrounding whitespace is ignored by the wider set that whitespace_set checks, so a text
    // made of nothing else counts as empty, not as too short.
    QTest::addRow("whitespace only")
        << QByteArray(" \t\r\n\u00A0\u3000\u2028\x1F") << int(AiStatus::empty);
    // With the four line feeds the text has 203 code points. Counting them would lift it over the
    // limit of 200.
    QTest::addRow("199 points between blank lines")
        << ("\n\n" + forty_words(199) + "\n\n") << int(AiStatus::too_short);
    QTest::addRow("199 points and no-break spaces")
        << ("\u00A0\u202F" + forty_words(199) + "\u2007") << int(AiStatus::too_short);
    QTest::addRow("200 points") << forty_words(200) << int(AiStatus::ok);
    // A zero-width space is not whitespace, so it is not trimmed and counts as the 200th code
    // point.
    QTest::addRow("199 points and a zero-width space")
        << ("\u200B" + forty_words(199)) << int(AiStatus::ok);
    // Both limits have to be met: the length is enough here, but one word is missing.
    QTest::addRow("200 points, 39 words")
        << QByteArray::fromStdString(pad_to(filler(39), 200)) << int(AiStatus::too_short);
    QTest::addRow("multi-byte points counted once")
        << QByteArray::fromStdString(pad_to(filler(39), 196) + "ééé") << int(AiStatus::too_short);
}

void TestTextTools::assess_size() {
    QFETCH(QByteArray, text);
    QFETCH(int, status);
    const AiSignalReport report = text_tools::analyze_ai_signals(str(text));
    QCOMPARE(int(report.status), status);
    // Score and level exist exactly when the status is ok, so a caller has to look at the status,
    // or test the optionals, before reading them.
    QCOMPARE(report.score.has_value(), status == int(AiStatus::ok));
    QCOMPARE(report.level.has_value(), status == int(AiStatus::ok));
}

void TestTextTools::whitespace_set_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<bool>("whitespace");

    // Includes both ends of the control ranges U+0009 to U+000D and U+001C to U+001F, along with
    // Unicode spaces and separators.
    for (const uint c : {0x09u, 0x0Du, 0x1Cu, 0x1Fu, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x2007u,
                         0x200Au, 0x2028u, 0x2029u, 0x202Fu, 0x205Fu, 0x3000u})
        QTest::addRow("U+%04X is whitespace", c) << c << true;
    // The first four lie just outside the ranges above, which catches a bound that is off by one.
    // The zero-width characters are invisible but are no whitespace either.
    for (const uint c : {0x08u, 0x0Eu, 0x1Bu, 0x21u, 0x180Eu, 0x200Bu, 0x2060u, 0xFEFFu, 0x2019u})
        QTest::addRow("U+%04X is not", c) << c << false;
}

void TestTextTools::whitespace_set() {
    QFETCH(uint, code);
    QFETCH(bool, whitespace);
    QCOMPARE(internal::is_whitespace(static_cast<char32_t>(code)), whitespace);
}

// A word is a run of ASCII letters and straight apostrophes; everything else separates. This count
// is compared with the limits of 40 and 120 words, so the choice of apostrophe can shift a text
// across them.
void TestTextTools::word_count_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("words");

    QTest::addRow("plain") << QByteArray("one two  three") << 3;
    QTest::addRow("typographic apostrophe splits") << QByteArray("don’t") << 2;
    QTest::addRow("straight apostrophe joins") << QByteArray("rock'n'roll") << 1;
    // An apostrophe counts as a word character even with no letter beside it, so the text gives
    // "'", "x" and "'".
    QTest::addRow("lone apostrophes are words") << QByteArray("' x '") << 3;
    QTest::addRow("digits and hyphens separate") << QByteArray("x2y well-known") << 4;
    // The accented letters cut the words: "état" leaves "tat", and "naïve" leaves "na" and "ve",
    // which makes 3.
    QTest::addRow("diacritics separate") << QByteArray("état naïve") << 3;
}

void TestTextTools::word_count() {
    QFETCH(QByteArray, text);
    QFETCH(int, words);
    QCOMPARE(internal::count_words(u32(text)), words);
}

// ---------------------------------------------------------------------------

void TestTextTools::dash_signal_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("signal");

    // Sixty words are enough for an assessment but too few for the contraction check, and with no
    // full stops there are no sentences to compare. Only the dashes can score.
    const auto text = [](int dashes, int length) {
        return QByteArray::fromStdString(dashed_text(60, dashes, length));
    };
    // The limits are exclusive: 3 dashes in 1000 code points are exactly 3 per thousand and stay
    // frequent, while 3 in 999 are about 3.003 and become heavy.
    QTest::addRow("exactly 3 per thousand is frequent")
        << text(3, 1000) << 12 << QStringLiteral("Frequent em-dash use (3 dashes)");
    QTest::addRow("above 3 per thousand is heavy")
        << text(3, 999) << 25 << QStringLiteral("Heavy em-dash use (3 dashes)");
    // 12 in 10000 is exactly 1.2 per thousand and stays silent; the next row has 1.3 and fires.
    QTest::addRow("exactly 1.2 per thousand is nothing") << text(12, 10000) << 0 << QString();
    QTest::addRow("above 1.2 per thousand is frequent")
        << text(13, 10000) << 12 << QStringLiteral("Frequent em-dash use (13 dashes)");
    // The measure is broader than the removal: the en dash in "4–7" counts here, though
    // remove_em_dashes leaves it alone. Two in 1000 code points lie between the limits.
    QTest::addRow("unspaced en dash and bar count")
        << QByteArray::fromStdString(pad_to("4–7 a―b " + filler(60), 1000)) << 12
        << QStringLiteral("Frequent em-dash use (2 dashes)");
}

void TestTextTools::dash_signal() {
    QFETCH(QByteArray, text);
    QFETCH(int, score);
    QFETCH(QString, signal);
    const AiSignalReport report = text_tools::analyze_ai_signals(str(text));
    QCOMPARE(int(report.status), int(AiStatus::ok));
    // A missing score turns into -1, which no row expects, so it cannot pass for a score of 0.
    QCOMPARE(report.score.value_or(-1), score);
    QCOMPARE(signal_list(report), signal.isEmpty() ? QStringList() : QStringList{signal});
}

void TestTextTools::phrases_data() {
    QTest::addColumn<QByteArray>("lowered");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<int>("occurrences");

    // Phrases are matched independently, so a longer one does not use up the text of a shorter one
    // inside it. Both are named and both count.
    QTest::addRow("testament to holds testament")
        << QByteArray("a testament to it") << QStringList{"testament", "testament to"} << 2;
    // The names follow the order of the phrase list and appear once, while occurrences add up:
    // "delve" twice and "tapestry" once make 3.
    QTest::addRow("list order, not text order")
        << QByteArray("tapestry then delve, delve") << QStringList{"delve", "tapestry"} << 3;
    // Plain substring search without word boundaries: "realms" holds "realm", and "testament
    // today" holds "testament to".
    QTest::addRow("inside other words") << QByteArray("realms testament today")
                                        << QStringList{"realm", "testament", "testament to"} << 3;
    QTest::addRow("typographic apostrophe not found")
        << QByteArray("it’s important to note") << QStringList() << 0;
    QTest::addRow("straight apostrophe found")
        << QByteArray("it's important to note") << QStringList{"it's important to note"} << 1;
    // "ultimately" without a comma is not reported, while "in summary," is found with its comma,
    // which is kept in the reported name.
    QTest::addRow("comma is part of the phrase")
        << QByteArray("ultimately it is. in summary, yes") << QStringList{"in summary,"} << 1;
    QTest::addRow("nested phrases counted each")
        << QByteArray("in the realm of ideas") << QStringList{"realm", "in the realm of"} << 2;
}

void TestTextTools::phrases() {
    QFETCH(QByteArray, lowered);
    QFETCH(QStringList, found);
    QFETCH(int, occurrences);
    // The search expects text that is already in lower case, which is why the rows hold nothing
    // else.
    const internal::PhraseHits hits = internal::find_phrases(str(lowered));
    QStringList names;
    for (const std::string_view phrase : hits.found)
        names << QString::fromUtf8(phrase.data(), static_cast<qsizetype>(phrase.size()));
    QCOMPARE(names, found);
    QCOMPARE(hits.occurrences, occurrences);
}

void TestTextTools::wording_signal_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("signal");

    // The mixed case is found because the analysis lowers the text first. One place in the text
    // gives two phrases, and so 20 points.
    QTest::addRow("testament to once")
        << QByteArray::fromStdString(filler(50) + " a Testament To this " + filler(5)) << 20
        << QStringLiteral(
               R"(AI-associated wording: "testament", "testament to" (2 occurrence(s)))");
    // Three occurrences still score 20, as the two did in the row above: the points follow the
    // number of different phrases, not how often they occur.
    QTest::addRow("two phrases")
        << QByteArray::fromStdString(filler(50) + " DELVE delve Tapestry") << 20
        << QStringLiteral(R"(AI-associated wording: "delve", "tapestry" (3 occurrence(s)))");
    // The report names four phrases and sums up the rest, but the occurrences in brackets cover
    // all five.
    QTest::addRow("five phrases stay at 30")
        << QByteArray::fromStdString(filler(50) + " landscape realm myriad tapestry delve") << 30
        << QStringLiteral(R"(AI-associated wording: "delve", "tapestry", "myriad", "realm")"
                          R"( and 1 more (5 occurrence(s)))");
}

void TestTextTools::wording_signal() {
    QFETCH(QByteArray, text);
    QFETCH(int, score);
    QFETCH(QString, signal);
    const AiSignalReport report = text_tools::analyze_ai_signals(str(text));
    QCOMPARE(report.score.value_or(-1), score);
    QCOMPARE(signal_list(report), QStringList{signal});
}

void TestTextTools::contractions_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");

    QTest::addRow("all endings") << QByteArray("don't it's we're they've we'll I'd I'm") << 7;
    QTest::addRow("any ASCII case") << QByteArray("DON'T We'Re") << 2;
    // The check goes by form alone, so a possessive 's passes as a contraction.
    QTest::addRow("possessive") << QByteArray("John's book") << 1;
    QTest::addRow("typographic apostrophe") << QByteArray("don’t it’s") << 0;
    QTest::addRow("not an ending") << QByteArray("o'clock rock'n'roll") << 0;
    // The ending must be followed by something other than a word character. Digits, the underscore
    // and letters beyond ASCII, such as the Cyrillic one here, are word characters.
    QTest::addRow("ending runs on") << QByteArray("don'ts don't_ don't2 don'tя") << 0;
    QTest::addRow("ends at punctuation") << QByteArray("don't— it's’ (I'm)") << 3;
    // The same boundary applies in front: the letters must not continue a word that began with an
    // accented letter, a digit or an underscore.
    QTest::addRow("starts after a word character") << QByteArray("édon't 3don't _don't") << 0;
    QTest::addRow("starts after a hyphen") << QByteArray("-don't") << 1;
    QTest::addRow("long s is not s") << QByteArray("it\u017F") << 0;
    // Unicode case folding maps the long s to "s", so a general case-insensitive comparison would
    // accept this. The endings ignore case for ASCII letters only.
    QTest::addRow("it'\u017F is not it's") << QByteArray("it'\u017F") << 0;
    // After "they'd" has matched, "'ve" has no letters of its own before it, so it does not start
    // a second one.
    QTest::addRow("double contraction counts once") << QByteArray("they'd've") << 1;
}

void TestTextTools::contractions() {
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QCOMPARE(internal::count_contractions(u32(text)), count);
}

void TestTextTools::contraction_signal_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fires");

    // The check starts at 120 words; below that, having no contraction says nothing.
    QTest::addRow("119 words, none") << QByteArray::fromStdString(filler(119)) << false;
    QTest::addRow("120 words, none") << QByteArray::fromStdString(filler(120)) << true;
    // One in 200 words is 0.5 per hundred, which is not below the limit. One in 201 is about 0.498
    // and fires.
    QTest::addRow("one in 200 words is 0.5")
        << QByteArray::fromStdString("don't " + filler(199)) << false;
    QTest::addRow("one in 201 words") << QByteArray::fromStdString("don't " + filler(200)) << true;
    // The typographic apostrophe splits "don’t" into two words, so 198 filler words bring the
    // total to 200. It is no contraction for the counter either, so the rate is 0.
    QTest::addRow("typographic apostrophe in 200")
        << QByteArray::fromStdString("don’t " + filler(198)) << true;
}

void TestTextTools::contraction_signal() {
    QFETCH(QByteArray, text);
    QFETCH(bool, fires);
    const AiSignalReport report = text_tools::analyze_ai_signals(str(text));
    const QStringList expected =
        fires ? QStringList{"Almost no contractions (stiff, formal tone)"} : QStringList();
    QCOMPARE(signal_list(report), expected);
    QCOMPARE(report.score.value_or(-1), fires ? 10 : 0);
}

void TestTextTools::sentences_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("lengths");

    // The tail "Ten" is a single word and is dropped, as are the one-word pieces in the next two
    // rows. Otherwise headings and abbreviations would distort the lengths.
    QTest::addRow("three ends, short tail dropped")
        << QByteArray("One two three. Four five six! Seven eight nine? Ten") << QList<int>{3, 3, 3};
    QTest::addRow("heading dropped")
        << QByteArray("Title.\n\nOne two three four.") << QList<int>{4};
    // The split after "Dr." is not prevented, but the piece it makes is too short to keep, so
    // "Smith went home." remains with 3.
    QTest::addRow("abbreviation splits") << QByteArray("Dr. Smith went home.") << QList<int>{3};
    // A sentence ends at a stop followed by whitespace. Here the closing quote comes between them,
    // so both halves count as one sentence of 7.
    QTest::addRow("closing quote keeps together")
        << QByteArray("He said \"one two.\" Three four five.") << QList<int>{7};
    QTest::addRow("line without stop runs on")
        << QByteArray("one two\nthree four.") << QList<int>{4};
    // Length is counted in items between whitespace, so "a.b" is one and the total is 3.
    // count_words would find four words here.
    QTest::addRow("stop inside an item") << QByteArray("a.b c d") << QList<int>{3};
    QTest::addRow("ideographic space separates")
        << QByteArray("one two three.\u3000four five six.") << QList<int>{3, 3};
    // With no whitespace after the stop, "three." and "four" form one item: one, two, three.four,
    // five, six make 5.
    QTest::addRow("zero-width space does not")
        << QByteArray("one two three.\u200Bfour five six.") << QList<int>{5};
}

void TestTextTools::sentences() {
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, lengths);
    const std::vector<int> found = internal::sentence_lengths(u32(text));
    QCOMPARE(QList<int>(found.begin(), found.end()), lengths);
}

void TestTextTools::uniformity_signal_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fires");

    // Eight words and 42 code points with the final blank. Six copies give 48 words, enough for an
    // assessment yet well below the 120 of the contraction check.
    const std::string sentence = "Plain words fill this short line of text. ";
    std::string six;
    for (int k = 0; k < 6; ++k)
        six += sentence;
    std::string five_and_heading = "Heading here.\n";
    for (int k = 0; k < 5; ++k)
        five_and_heading += sentence;
    std::string varied = six + "One two three four five six seven eight nine ten eleven twelve "
                               "thirteen fourteen fifteen sixteen seventeen eighteen nineteen.";
    QTest::addRow("six equal sentences") << QByteArray::fromStdString(six) << true;
    // Five equal sentences are not enough, and the two-word heading does not help them over the
    // limit. At 42 words the text is still assessed.
    QTest::addRow("five sentences and a heading")
        << QByteArray::fromStdString(five_and_heading) << false;
    // The added sentence has 19 words against 8 in each of the others; that one outlier is enough
    // to end the uniformity.
    QTest::addRow("one long sentence breaks it") << QByteArray::fromStdString(varied) << false;
}

void TestTextTools::uniformity_signal() {
    QFETCH(QByteArray, text);
    QFETCH(bool, fires);
    const AiSignalReport report = text_tools::analyze_ai_signals(str(text));
    QCOMPARE(int(report.status), int(AiStatus::ok));
    QCOMPARE(signal_list(report),
             fires ? QStringList{"Unusually uniform sentence lengths"} : QStringList());
}

void TestTextTools::triads_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");

    QTest::addRow("plain triad") << QByteArray("red, green, and blue") << 1;
    // The comma before "and" is required, so a list written without it is not a triad.
    QTest::addRow("no comma before and") << QByteArray("red, green and blue") << 0;
    QTest::addRow("and in capitals") << QByteArray("Red, Green, AND Blue") << 1;
    QTest::addRow("across line breaks") << QByteArray("red,\ngreen,\n and\tblue") << 1;
    QTest::addRow("no-break spaces are whitespace")
        << QByteArray("red,\u00A0green,\u00A0and\u00A0blue") << 1;
    // The items are runs of ASCII letters, so the match starts at "known", after the hyphen.
    QTest::addRow("hyphenated first word") << QByteArray("well-known, cheap, and fast") << 1;
    // A longer list holds one triad at its end: "a, b, c" does not fit because "and" has to follow
    // the second comma, but "b, c, and d" does.
    QTest::addRow("starts at the second item") << QByteArray("a, b, c, and d") << 1;
    // After "one, two, and three" the search goes on behind "three", so "three, four, and five" is
    // lost and "five, six, and seven" is the second. Overlapping matches would give 3.
    QTest::addRow("non-overlapping")
        << QByteArray("one, two, and three, four, and five, six, and seven") << 2;
    QTest::addRow("third word runs on into a digit") << QByteArray("red, green, and blue2") << 0;
    // The last item must end at a word boundary. Without that rule "blu" would match as the third
    // word, since "ë" is not an ASCII letter.
    QTest::addRow("third word runs on into a letter") << QByteArray("red, green, and bluë") << 0;
    QTest::addRow("first word after a letter") << QByteArray("éred, green, and blue") << 0;
    QTest::addRow("diacritic inside an item") << QByteArray("red, grün, and blue") << 0;
    QTest::addRow("no blank after comma") << QByteArray("red,green, and blue") << 0;
    QTest::addRow("and runs on") << QByteArray("red, green, andy blue") << 0;
    QTest::addRow("three triads") << QByteArray("a, b, and c. d, e, and f. g, h, and i.") << 3;
}

void TestTextTools::triads() {
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QCOMPARE(internal::count_triads(u32(text)), count);
}

void TestTextTools::list_markers_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");

    QTest::addRow("hyphen bullets") << QByteArray("- one\n- two\n") << 2;
    QTest::addRow("four bullet characters") << QByteArray("* a\n• b\n· c\n- d") << 4;
    QTest::addRow("numbers") << QByteArray("1. a\n2) b\n10. c") << 3;
    // A number has no upper limit, so a year at the start of a line looks like a list item and
    // counts.
    QTest::addRow("year then full stop") << QByteArray("Intro\n1999. It was a year") << 1;
    QTest::addRow("indented") << QByteArray("  - indented\n\t* tab") << 2;
    // Each marker needs whitespace after it: "-no" and "1.5" run on, and "3." stands at the end of
    // the text with nothing behind it.
    QTest::addRow("marker needs whitespace") << QByteArray("-no\n1.5 litres\n3.") << 0;
    QTest::addRow("only at line start") << QByteArray("a - b\nc 1. d") << 0;
    QTest::addRow("blank lines before") << QByteArray("text\n\n\n- item") << 1;
    // The whitespace after the first bullet is taken across the line feed, together with the
    // indent of the next line. The second bullet then no longer stands at a line start for the
    // search, which finds "- third" next.
    QTest::addRow("empty bullet swallows the next") << QByteArray("- \n  - item\n- third") << 2;
    // Here too the line feed serves as the whitespace after the bullet, but with no indent to
    // swallow, the next bullet is still right at its line start and counts.
    QTest::addRow("bare bullet then bullet") << QByteArray("-\n- x") << 2;
    QTest::addRow("bullet at the very end") << QByteArray("intro\n- ") << 1;
    // Decimal digits of other scripts number a list as well, while the superscript two in the next
    // row is not a decimal digit.
    QTest::addRow("Arabic-Indic digit") << QByteArray("\u0661. one") << 1;
    QTest::addRow("superscript is no digit") << QByteArray("\u00B2. one") << 0;
    QTest::addRow("CR LF lines") << QByteArray("a\r\n- b\r\n- c") << 2;
    // A line starts after a line feed and nothing else; the next row shows the same for the
    // Unicode line separator and U+0085.
    QTest::addRow("CR alone is no line start") << QByteArray("a\r- b") << 0;
    QTest::addRow("line separator is no line start") << QByteArray("a\u2028- b\u0085- c") << 0;
    // Each of the 5000 line starts is followed by more whitespace, so a search that scans ahead
    // anew from each one would do quadratic work.
    QTest::addRow("many blank lines") << QByteArray::fromStdString(std::string(5000, '\n')) << 0;
}

void TestTextTools::list_markers() {
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QCOMPARE(internal::count_list_markers(u32(text)), count);
}

void TestTextTools::enumerators_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");

    // Repeats count each time, and the capitals are found because the test lowers the text before
    // counting.
    QTest::addRow("whole words") << QByteArray("Firstly, this. SECONDLY that; lastly lastly") << 4;
    QTest::addRow("all nine")
        << QByteArray("firstly secondly thirdly fourthly lastly moreover furthermore additionally "
                      "consequently")
        << 9;
    QTest::addRow("finally is not one") << QByteArray("finally") << 0;
    QTest::addRow("inside words") << QByteArray("firstlyx xmoreover moreover_ 2lastly") << 0;
    // Letters beyond ASCII count as word characters here, so they join the enumerator to a longer
    // word.
    QTest::addRow("beside non-ASCII letters") << QByteArray("moreoveré éfirstly") << 0;
    QTest::addRow("beside punctuation") << QByteArray("—furthermore— (lastly)") << 2;
}

void TestTextTools::enumerators() {
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    // Unlike the other counters, this one is given the output of lower_case, not the decoded code
    // points.
    QCOMPARE(internal::count_enumerators(internal::lower_case(u32(text))), count);
}

void TestTextTools::lower_case_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("lowered");

    QTest::addRow("ASCII") << QByteArray("ABC def") << QByteArray("abc def");
    // One code point becomes two, so lengths and positions in the lowered text need not agree with
    // the original.
    QTest::addRow("dotted capital I grows") << QByteArray("İ") << QByteArray("i\u0307");
    // The result depends on the neighbours: the same capital sigma becomes "σ" at the start and
    // "ς" at the end, so lowering single characters would not do.
    QTest::addRow("final sigma") << QByteArray("ΣΑΣ") << QByteArray("σας");
    // The Kelvin sign becomes a plain ASCII "k", so lowering can turn a non-ASCII letter into one
    // that ASCII searches find.
    QTest::addRow("Kelvin sign") << QByteArray("\u212A") << QByteArray("k");
}

void TestTextTools::lower_case() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, lowered);
    QCOMPARE(bytes(internal::lower_case(u32(text))), lowered);
}

void TestTextTools::levels_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("level");

    // Three triads, parted by a blank and without full stops, so they form no sentences. They add
    // 12 words, which keeps the texts below 120.
    const std::string triads = " red, green, and blue red, green, and blue red, green, and blue";
    // Heavy dashes 25 + two phrases 20.
    QTest::addRow("45 is high") << QByteArray::fromStdString(dashed_text(60, 4, 1000) +
                                                             " delve tapestry")
                                << 45 << int(AiLevel::high);
    // Frequent dashes 12 + two phrases 20 + three triads 12.
    QTest::addRow("44 is moderate")
        << QByteArray::fromStdString(dashed_text(60, 2, 1000) + " delve tapestry" + triads) << 44
        << int(AiLevel::moderate);
    // The phrases alone give exactly 20, the lowest score that is still moderate.
    QTest::addRow("20 is moderate") << QByteArray::fromStdString(filler(60) + " delve tapestry")
                                    << 20 << int(AiLevel::moderate);
    // Two triads 6 + frequent dashes 12: no mix of checks gives 19.
    QTest::addRow("18 is low") << QByteArray::fromStdString(
                                      dashed_text(60, 2, 1000) +
                                      " red, green, and blue red, green, and blue")
                               << 18 << int(AiLevel::low);
}

void TestTextTools::levels() {
    QFETCH(QByteArray, text);
    QFETCH(int, score);
    QFETCH(int, level);
    const AiSignalReport report = text_tools::analyze_ai_signals(str(text));
    QCOMPARE(report.score.value_or(-1), score);
    // QVERIFY leaves the function on failure, so the next line does not read an empty optional.
    QVERIFY(report.level.has_value());
    QCOMPARE(int(*report.level), level);
}

void TestTextTools::all_signals_capped() {
    std::string text;
    // Each line brings a bullet, a triad, three phrases and a dash. Ten words per line make 150,
    // enough for the contraction check, and 15 sentences of equal length trigger the uniformity
    // check.
    for (int k = 0; k < 15; ++k)
        text += "- Alpha, beta, and gamma delve tapestry myriad sit here — now.\n";
    const AiSignalReport report = text_tools::analyze_ai_signals(text);
    QCOMPARE(report.score.value_or(-1), 100);
    // The fallback is the lowest level, so a missing one fails the comparison.
    QCOMPARE(int(report.level.value_or(AiLevel::low)), int(AiLevel::high));
    // The signals come in a fixed order of checks, not by weight or place in the text. Three
    // phrases in 15 lines make the 45 occurrences.
    const QStringList expected{
        "Heavy em-dash use (15 dashes)",
        R"(AI-associated wording: "delve", "tapestry", "myriad" (45 occurrence(s)))",
        "Almost no contractions (stiff, formal tone)",
        "Unusually uniform sentence lengths",
        "Frequent rule-of-three lists (15 triads)",
        "Heavily list-structured (enumerators / bullets)",
    };
    QCOMPARE(signal_list(report), expected);
}

void TestTextTools::invalid_utf8_does_not_crash() {
    // Holds a cut-off three-byte sequence, a byte that UTF-8 does not use, a lead byte without its
    // follower, a value above U+10FFFF and a lone lead byte at the very end. The filler makes the
    // text long enough to be analysed rather than turned away.
    const std::string broken = "\xE2\x80 a \xFF\xC3 — \xF4\x90\x80\x80 " + filler(60) + "\xE2";
    const AiSignalReport report = text_tools::analyze_ai_signals(broken);
    QCOMPARE(int(report.status), int(AiStatus::ok));
    const auto [result, count] = text_tools::remove_em_dashes(broken);
    // The text opens with the first two bytes of an em dash; they must not be counted, only the
    // complete one in the middle.
    QCOMPARE(count, 1);
    // Removing the dash and its blanks takes five bytes and puts back one. A three-byte
    // replacement character for each broken byte would outweigh that, so the result has to stay
    // shorter.
    QVERIFY(result.size() < broken.size());
}

// ---------------------------------------------------------------------------

void TestTextTools::report_text_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("signals");
    QTest::addColumn<QString>("expected");

    const QString first = QStringLiteral("Heuristic AI-writing check — an estimate, NOT proof.");
    const QString last = QStringLiteral(
        "No tool can reliably prove text was AI-generated. Treat this only as a hint.");
    // The zeros for score and level are placeholders, since report_text does not copy them unless
    // the status is ok.
    QTest::addRow("empty") << int(AiStatus::empty) << 0 << 0 << QStringList()
                           << QStringLiteral("There's no text in the box yet.");
    QTest::addRow("too short")
        << int(AiStatus::too_short) << 0 << 0 << QStringList()
        << QStringLiteral("Not enough text to assess: a meaningful check needs at least ~200 "
                          "characters (40+ words).");
    // The lines are joined without a final line feed, so the report ends with the caveat itself.
    QTest::addRow("nine lines")
        << int(AiStatus::ok) << 27 << int(AiLevel::moderate)
        << QStringList{"Frequent em-dash use (4 dashes)", "Unusually uniform sentence lengths"}
        << QStringList{first,
                       "",
                       "Estimate: MODERATE — some AI-style signals present. (score 27/100)",
                       "",
                       "Signals found:",
                       "  • Frequent em-dash use (4 dashes)",
                       "  • Unusually uniform sentence lengths",
                       "",
                       last}
               .join('\n');
    // Without signals the heading goes together with its blank line, which leaves five lines and
    // no empty section.
    QTest::addRow("no signals, score 0")
        << int(AiStatus::ok) << 0 << int(AiLevel::low) << QStringList()
        << QStringList{first, "", "Estimate: LOW — few or no AI-style signals found. (score 0/100)",
                       "", last}
               .join('\n');
    QTest::addRow("score 100")
        << int(AiStatus::ok) << 100 << int(AiLevel::high) << QStringList{"x"}
        << QStringList{first,
                       "",
                       "Estimate: HIGH — several strong AI-style signals present. (score 100/100)",
                       "",
                       "Signals found:",
                       "  • x",
                       "",
                       last}
               .join('\n');
}

void TestTextTools::report_text() {
    QFETCH(int, status);
    QFETCH(int, score);
    QFETCH(int, level);
    QFETCH(QStringList, signals);
    QFETCH(QString, expected);
    AiSignalReport report;
    report.status = static_cast<AiStatus>(status);
    // Leaves both optionals empty for the other two statuses, just as analyze_ai_signals does, so
    // the formatter has to manage without them.
    if (report.status == AiStatus::ok) {
        report.score = score;
        report.level = static_cast<AiLevel>(level);
        for (const QString& signal : signals)
            report.signals.push_back(signal.toStdString());
    }
    QCOMPARE(QString::fromStdString(text_tools::format_ai_report(report)), expected);
}

void TestTextTools::tips_content() {
    const QStringList headings{"Vocabulary tells (strongest signals)", "Structure tells",
                               "Punctuation & formatting", "Tone tells", "The important caveat"};
    // One entry for each heading above, in the same order; the loop reads both lists by the same
    // index.
    const QList<int> bullet_counts{3, 4, 3, 4, 2};
    int ampersands = 0;
    for (int k = 0; k < 5; ++k) {
        const text_tools::TipSection& section = text_tools::AI_SIGNS_TIPS[static_cast<size_t>(k)];
        const QString heading = QString::fromUtf8(section.heading.data(),
                                                  static_cast<qsizetype>(section.heading.size()));
        QCOMPARE(heading, headings[k]);
        QCOMPARE(int(section.bullets.size()), bullet_counts[k]);
        ampersands += int(heading.count('&'));
        for (const std::string_view bullet : section.bullets) {
            const QString text =
                QString::fromUtf8(bullet.data(), static_cast<qsizetype>(bullet.size()));
            // Bullets use typographic double quotes but straight apostrophes; the failing bullet
            // is printed.
            QVERIFY2(!text.contains('"') && !text.contains(u'\u2019'), qPrintable(text));
            // A comma or full stop that follows a quotation belongs inside the closing quote.
            QVERIFY2(!text.contains(QStringLiteral("”,")) && !text.contains(QStringLiteral("”.")),
                     qPrintable(text));
            // Catches a quote left open or one turned the wrong way.
            QCOMPARE(text.count(u'\u201C'), text.count(u'\u201D'));
            ampersands += int(text.count('&'));
        }
    }
    // The heading "Punctuation & formatting" already accounts for the one ampersand, so a second
    // one anywhere, or a doubled "&&", fails.
    QCOMPARE(ampersands, 1);
    // Fourth and last bullet of "Structure tells"; the counts above have already confirmed that
    // index 3 exists.
    const std::string_view triad_tip = text_tools::AI_SIGNS_TIPS[1].bullets[3];
    QCOMPARE(QString::fromUtf8(triad_tip.data(), static_cast<qsizetype>(triad_tip.size())),
             QStringLiteral("Rule of three everywhere: “clear, concise, and compelling” triads "
                            "used compulsively."));
}

// Runs without an application object, which is enough as long as the tests need no event loop.
QTEST_APPLESS_MAIN(TestTextTools)
#include "test_text_tools.moc"
