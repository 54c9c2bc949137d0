// The word rules, the lazy checker, the highlighter, the suggestions menu
// and the Hunspell checker behind them.
#include "app/paths.h"
#include "main_window/spell_text_edit.h"
#include "spellcheck/highlighter.h"
#include "spellcheck/words.h"
#include "test_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextDocumentLayout>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

namespace {

using spellcheck::BlockWord;
using WordList = std::vector<BlockWord>;

// A start and length in UTF-16 units, the unit of QTextLayout::FormatRange, so a character outside
// the Basic Multilingual Plane counts as two.
struct Range {
    int start = 0;
    int length = 0;
    // QCOMPARE on a RangeList compares element by element and needs this operator.
    friend bool operator==(const Range&, const Range&) = default;
};
using RangeList = QList<Range>;

// Found by QCOMPARE through argument-dependent lookup.
char* toString(const Range& range) {
    // Prints a range as start+length, so {8, 3} appears as 8+3 in a failure message. Qt Test frees
    // the returned text with delete[], which is why it must come from qstrdup and not point into a
    // temporary.
    return qstrdup(qPrintable(QString::number(range.start) + u'+' + QString::number(range.length)));
}

// A checker with a fixed word list that records every query.
class FakeChecker final : public spellcheck::SpellChecker {
public:
    // Words must be stored here in the form the code under test asks for them, since unknown()
    // compares exactly. A "Teh" in a text is asked for as "teh".
    QSet<QString> known;
    std::optional<QString> best;
    QSet<QString> others;
    // Mutable because unknown() is const in the interface. One entry is added per call, so the
    // size is the number of queries and the order is the order in which they were made.
    mutable QList<QSet<QString>> queries;

    // Set difference: with known {"cat"}, asking for {"teh", "cat"} gives {"teh"}. The full
    // question is recorded first, including the words that turn out to be known.
    QSet<QString> unknown(const QSet<QString>& words) const override {
        queries.append(words);
        return words - known;
    }
    // The argument is ignored here and in candidates(). Whatever word is asked about, the test
    // gets the answers it set, so an empty suggestion list must come from the rules in
    // suggestions_for and not from the fake.
    std::optional<QString> correction(const QString&) const override { return best; }
    QSet<QString> candidates(const QString&) const override { return others; }
};

// Turns a list into the set type of the checker interface. Duplicates and order are lost, so
// comparisons through it say nothing about either.
QSet<QString> set_of(const QStringList& words) {
    return QSet<QString>(words.begin(), words.end());
}

// A fake behind the lazy loader, as the window holds its checker: the first
// load hands the fake over; `fake` stays valid while `lazy` lives.
struct FakeSpell {
    // The three members depend on their order: the fake is made, its address is kept, then the
    // loader that will take it is built. Members are initialised in declaration order, so `fake`
    // must come after `pending`.
    std::unique_ptr<FakeChecker> pending = std::make_unique<FakeChecker>();
    // Read before the first load empties `pending`. Moving a unique_ptr hands over the same
    // object, so the address stays right while the owner changes from this struct to whoever
    // called the factory.
    FakeChecker* const fake = pending.get();
    // The lambda captures `this` and moves from `pending` when it runs, so a FakeSpell has to stay
    // at its address until the checker is loaded. A second call of the factory would return null,
    // as the pointer has been moved out by then.
    spellcheck::LazySpellChecker lazy{
        [this] { return std::unique_ptr<spellcheck::SpellChecker>(std::move(pending)); }};
    // Fills the word list through `fake`, before any load. Tests may go on changing the fake
    // through that pointer after the load too, as it still refers to the object in use.
    explicit FakeSpell(const QStringList& known = {}) { fake->known = set_of(known); }
};

// Has a declared return type although it only throws: it can then be used directly as a Factory,
// and a lambda that returns its result gets the right type as well. The text of the exception is
// what load_failure_logged expects to find in the log.
std::unique_ptr<spellcheck::SpellChecker> damaged_load() {
    throw spellcheck::SpellCheckerError("the dictionary file en_US.dic is damaged");
}

// The spell-check category's messages, while catch_spellcheck_messages is
// the installed handler; the others go on to the previous handler.
QStringList spellcheck_messages;
// Set by load_failure_logged when it installs the handler. A null value would still restore
// correctly, since qInstallMessageHandler(nullptr) brings back Qt's default handler.
QtMessageHandler previous_handler = nullptr;

// A plain function, because qInstallMessageHandler takes a function pointer and a lambda with
// captures would not convert. That is also why the collected messages live in a namespace-scope
// variable.
void catch_spellcheck_messages(QtMsgType type, const QMessageLogContext& context,
                               const QString& message) {
    // The category may be null, so it is tested before the comparison. The message type is not
    // looked at: a message of any level in this category is collected.
    if (context.category && qstrcmp(context.category, spellcheck::LOG_CATEGORY) == 0)
        spellcheck_messages.append(message);
    else if (previous_handler)
        previous_handler(type, context, message);
}

// The wave-underlined ranges the highlighter left on a block.
RangeList underlines(const QTextBlock& block) {
    // QSyntaxHighlighter puts its formats on the block's layout and leaves the document's own
    // character formats alone, so the ranges have to be read from there. Formats with another
    // underline style are left out.
    RangeList ranges;
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::WaveUnderline)
            ranges.append({range.start, range.length});
    }
    return ranges;
}

// A document laid out like the text box's (a document reports changes to
// its highlighter only once it has a layout), with the highlighter on it.
struct HighlightedDocument {
    // Declared before the highlighter, which is built with its address. Members are destroyed in
    // reverse, so the highlighter goes first, while the document still exists.
    QTextDocument document;
    SpellHighlighter highlighter;
    explicit HighlightedDocument(spellcheck::LazySpellChecker* spell)
        : highlighter(&document, spell) {
        // The document takes ownership of the layout. It has to be set before the first
        // setPlainText, or the highlighter would not hear of the new text and the tests would find
        // no underlines.
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    }
};

} // namespace

// The test tables store their columns by meta type, which these declarations provide. The macro
// specialises a Qt template, so it must stand at global scope, outside the unnamed namespace
// above.
Q_DECLARE_METATYPE(WordList)
Q_DECLARE_METATYPE(RangeList)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(spellcheck::LazySpellChecker::Factory)

namespace QTest {
// WordList is a std::vector of a type in spellcheck, so argument-dependent lookup searches std and
// spellcheck but not the unnamed namespace, unlike for Range. A specialisation inside QTest is
// found regardless. A failure then reads, for example, "0:abc, 6:xyz".
template <> char* toString(const WordList& words) {
    QStringList parts;
    for (const BlockWord& word : words)
        parts.append(QString::number(word.start) + u':' + word.word);
    // The joined text is a temporary, so it is copied with qstrdup; Qt Test deletes the copy.
    return qstrdup(qPrintable(parts.join(u", ")));
}
} // namespace QTest

// Qt Test runs the private slots in declaration order. A slot whose name ends in _data fills a
// table, and the slot of the same name without the ending runs once per row, so the two names must
// be kept in step. QFETCH finds a column by the name given to addColumn, and its type must match
// exactly.
class TestSpellcheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each expected word carries its start in the original text, counted after outer apostrophes
    // are removed: in "''teh''" the word starts at 2. Runs consist of the letters A to Z in either
    // case and the ASCII apostrophe, so other characters end a run.
    void block_words_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WordList>("expected");
        QTest::addRow("capitalised word") << "Teh" << WordList{{0, "Teh"}};
        QTest::addRow("outer apostrophes removed") << "'Teh'" << WordList{{1, "Teh"}};
        QTest::addRow("several outer apostrophes") << "''teh''" << WordList{{2, "teh"}};
        QTest::addRow("ASCII apostrophe inside") << "don't" << WordList{{0, "don't"}};
        QTest::addRow("typographic apostrophe splits")
            << QString::fromUtf8("don\u2019t") << WordList{{0, "don"}};
        QTest::addRow("all upper case skipped") << "NASA OK cat" << WordList{{8, "cat"}};
        QTest::addRow("inner capitals skipped") << "iPhone McDonald" << WordList{};
        QTest::addRow("digits split the run") << "abc123xyz" << WordList{{0, "abc"}, {6, "xyz"}};
        QTest::addRow("accented letter splits")
            << QString::fromUtf8("café") << WordList{{0, "caf"}};
        // The ï at position 2 belongs to neither piece: "na" covers 0 and 1, and "ve" starts at 3.
        QTest::addRow("diaeresis splits")
            << QString::fromUtf8("naïve") << WordList{{0, "na"}, {3, "ve"}};
        // Together with the "a b c" row this fixes when length is measured. The run "x'" has two
        // characters and is accepted, then trimmed to "x", while a lone letter is no match at all.
        QTest::addRow("letter and apostrophe") << "x'" << WordList{{0, "x"}};
        QTest::addRow("apostrophes alone") << "''' '" << WordList{};
        QTest::addRow("single letters unmatched") << "a b c" << WordList{};
        // There is no upper length limit here. The limit of fifteen letters applies to
        // suggestions, as the suggestion_list rows show.
        QTest::addRow("long word still checked")
            << "pneumonoultramicroscopic" << WordList{{0, "pneumonoultramicroscopic"}};
        // The emoji takes two UTF-16 units and the space one, so "teh" starts at 3. Counting code
        // points would give 2 and shift the underline to the left.
        QTest::addRow("emoji before the word counts two units")
            << QString::fromUtf8("\U0001F600 teh") << WordList{{3, "teh"}};
    }
    void block_words() {
        QFETCH(QString, text);
        QFETCH(WordList, expected);
        QCOMPARE(spellcheck::block_words(text), expected);
    }

    // checkable() judges a whole word by its capitals and digits. It accepts accented letters,
    // although block_words splits at them, so the two rules must not be merged into one character
    // test.
    void checkable_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("expected");
        QTest::addRow("lower case") << "teh" << true;
        QTest::addRow("first letter upper") << "Teh" << true;
        QTest::addRow("inner apostrophe") << "don't" << true;
        QTest::addRow("accented lower case") << QString::fromUtf8("café") << true;
        QTest::addRow("accented capital first") << QString::fromUtf8("Éclair") << true;
        QTest::addRow("acronym") << "NASA" << false;
        QTest::addRow("two capitals") << "OK" << false;
        // A lone capital is treated like an acronym: the word has no lower-case letter. The
        // permission for a capital first letter applies when lower-case letters follow it.
        QTest::addRow("single capital") << "A" << false;
        QTest::addRow("accented all upper") << QString::fromUtf8("ÉCLAIR") << false;
        QTest::addRow("capital after first") << "iPhone" << false;
        QTest::addRow("capital inside") << "McDonald" << false;
        QTest::addRow("ASCII digit") << "abc123xyz" << false;
        // The digit rule reaches beyond 0 to 9: a superscript two and an Arabic-Indic three both
        // rule a word out. The fraction one half has a numeric value but is not a digit, so that
        // word stays checkable.
        QTest::addRow("superscript digit") << QString::fromUtf8("x\u00b2") << false;
        QTest::addRow("Arabic-Indic digit") << QString::fromUtf8("ab\u0663") << false;
        QTest::addRow("fraction is no digit") << QString::fromUtf8("ab\u00bd") << true;
    }
    void checkable() {
        QFETCH(QString, word);
        QFETCH(bool, expected);
        QCOMPARE(spellcheck::checkable(word), expected);
    }

    // The same word rules as in block_words, seen from the other end: here the positions have to
    // survive the way through the highlighter into the block's formats.
    void underline_ranges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<RangeList>("expected");
        const QStringList common{"cat", "and", "the"};
        QTest::addRow("capitalised misspelling") << "Teh cat" << common << RangeList{{0, 3}};
        QTest::addRow("apostrophes outside the underline")
            << "'Teh' cat" << common << RangeList{{1, 3}};
        QTest::addRow("every occurrence") << "teh and teh" << common << RangeList{{0, 3}, {8, 3}};
        // The apostrophe inside the word counts towards the length: d, o, n, t, the apostrophe and
        // t make 6.
        QTest::addRow("inner apostrophe underlined") << "dont't cat" << common << RangeList{{0, 6}};
        QTest::addRow("acronym never underlined") << "NASA teh" << common << RangeList{{5, 3}};
        QTest::addRow("pieces around digits") << "abc123xyz" << common << RangeList{{0, 3}, {6, 3}};
        QTest::addRow("long word")
            << "cat pneumonoultramicroscopic" << common << RangeList{{4, 24}};
        // Two emoji take four units and the space a fifth, so the underline starts at 5.
        QTest::addRow("emoji before the word")
            << QString::fromUtf8("\U0001F600\U0001F600 teh cat") << common << RangeList{{5, 3}};
        QTest::addRow("all known") << "the cat" << common << RangeList{};
    }
    void underline_ranges() {
        QFETCH(QString, text);
        QFETCH(QStringList, known);
        QFETCH(RangeList, expected);
        FakeSpell spell(known);
        HighlightedDocument box(&spell.lazy);
        // The highlighter works during this call, through the document's change signal, so the
        // underlines can be read on the next line without running the event loop.
        box.document.setPlainText(text);
        QCOMPARE(underlines(box.document.firstBlock()), expected);
    }

    void underline_format() {
        // With no known words, "teh" is reported as unknown and gets one format to inspect.
        FakeSpell spell;
        HighlightedDocument box(&spell.lazy);
        box.document.setPlainText("teh");
        const QList<QTextLayout::FormatRange> formats =
            box.document.firstBlock().layout()->formats();
        // Checked before front(), which must not be called on an empty list.
        QCOMPARE(formats.size(), 1);
        const QTextCharFormat format = formats.front().format;
        QCOMPARE(format.underlineStyle(), QTextCharFormat::WaveUnderline);
        QCOMPARE(format.underlineColor(), QColor(220, 30, 30));
        // hasProperty tells an unset property from one set to its default value. The highlighter
        // must leave text colour, background and weight unset, so that the underline is added to
        // the look of the text and does not replace it.
        QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!format.hasProperty(QTextFormat::BackgroundBrush));
        QVERIFY(!format.hasProperty(QTextFormat::FontWeight));
    }

    void one_query_per_block() {
        FakeSpell spell({"cat"});
        const FakeChecker* fake = spell.fake;
        HighlightedDocument box(&spell.lazy);
        // Building the highlighter on an empty document asks nothing, so the counts below belong
        // to setPlainText alone.
        QCOMPARE(fake->queries.size(), 0);
        box.document.setPlainText("teh cat teh Teh\n\nNASA 42\ncat");
        // Two blocks hold checkable words; the empty one and "NASA 42" ask nothing.
        QCOMPARE(fake->queries.size(), 2);
        // "Teh" is missing from the set because it was asked for in lower case, where it falls
        // together with "teh". The three occurrences thus cost one lookup.
        QCOMPARE(fake->queries[0], set_of({"teh", "cat"}));
        QCOMPARE(fake->queries[1], set_of({"cat"}));
        // One unknown word in the answer has to be mapped back to each place it occurs in,
        // whatever its capitals: 0, 8 and 12. The parentheses around the list keep the
        // preprocessor from splitting it at its commas.
        QCOMPARE(underlines(box.document.firstBlock()), (RangeList{{0, 3}, {8, 3}, {12, 3}}));
    }

    // An empty block asks the checker nothing, yet it does trigger the load. Clearing the box is
    // therefore enough to have the checker ready before the first word is typed.
    void empty_block_loads_checker() {
        int loads = 0;
        spellcheck::LazySpellChecker spell([&loads] {
            ++loads;
            return std::make_unique<FakeChecker>();
        });
        QTextDocument document;
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        // Not used by name again, but it has to stay alive: its construction attaches it to the
        // document, and it reacts to the setPlainText below.
        const SpellHighlighter highlighter(&document, &spell);
        QCOMPARE(loads, 0);
        document.setPlainText(""); // as when the box is cleared
        QCOMPARE(loads, 1);
        QVERIFY(spell.get_spellchecker() != nullptr);
        // The call in the line above got the checker that is already loaded.
        QCOMPARE(loads, 1);
    }

    // Both blocks are highlighted by setPlainText and again by rehighlight(), and each pass wants
    // the checker. A single load shows that a failure is remembered; otherwise a broken dictionary
    // would be read again with each keystroke.
    void failed_load_not_retried() {
        int loads = 0;
        spellcheck::LazySpellChecker spell([&loads] {
            ++loads;
            return damaged_load();
        });
        HighlightedDocument box(&spell);
        box.document.setPlainText("teh cat\nteh");
        box.highlighter.rehighlight();
        QCOMPARE(loads, 1);
        QVERIFY(spell.get_spellchecker() == nullptr);
        QCOMPARE(loads, 1);
        // Without a checker the words count as neither right nor wrong, so nothing is underlined.
        QCOMPARE(underlines(box.document.firstBlock()), RangeList{});
        QCOMPARE(underlines(box.document.lastBlock()), RangeList{});
    }

    void no_checker_no_underlines() {
        // A null loader is a valid argument and means that spell checking is not available.
        HighlightedDocument box(nullptr);
        box.document.setPlainText("teh cat");
        QCOMPARE(underlines(box.document.firstBlock()), RangeList{});
    }

    // The ways a factory can end: a checker, an exception derived from std::exception, a thrown
    // value of another type, and a null pointer. All but the first must end as a null checker,
    // with no exception reaching the caller.
    void one_load_attempt_data() {
        using Factory = spellcheck::LazySpellChecker::Factory;
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<bool>("loaded");
        QTest::addRow("checker made")
            << Factory([] { return std::make_unique<FakeChecker>(); }) << true;
        QTest::addRow("dictionary error") << Factory(damaged_load) << false;
        QTest::addRow("other exception")
            << Factory(
                   []() -> std::unique_ptr<spellcheck::SpellChecker> { throw std::bad_alloc(); })
            << false;
        // An int is not caught by a handler for std::exception, so this row needs a catch-all in
        // the loader.
        QTest::addRow("not an exception class")
            << Factory([]() -> std::unique_ptr<spellcheck::SpellChecker> { throw 42; }) << false;
        QTest::addRow("factory gives nothing") << Factory([] { return nullptr; }) << false;
    }
    void one_load_attempt() {
        QFETCH(spellcheck::LazySpellChecker::Factory, factory);
        QFETCH(bool, loaded);
        int loads = 0;
        // Wraps the row's factory to count the calls. The count goes up before the call, so an
        // attempt that throws is counted too.
        spellcheck::LazySpellChecker spell([&] {
            ++loads;
            return factory();
        });
        // Constructing the loader must not run the factory; the cost of reading a dictionary falls
        // on the first use.
        QCOMPARE(loads, 0);
        const spellcheck::SpellChecker* const first = spell.get_spellchecker();
        QCOMPARE(first != nullptr, loaded);
        // The second call has to return the same pointer, not merely another working checker. For
        // the failing rows both are null.
        QCOMPARE(spell.get_spellchecker(), first);
        QCOMPARE(loads, 1);
    }

    // Each owner has its own latch: one failed load switches no other off.
    void owners_load_apart() {
        spellcheck::LazySpellChecker failed(damaged_load);
        QVERIFY(failed.get_spellchecker() == nullptr);
        spellcheck::LazySpellChecker working([] { return std::make_unique<FakeChecker>(); });
        QVERIFY(working.get_spellchecker() != nullptr);
    }

    // The failure is reported at debug level, so the reason stays hidden unless the debug rule of
    // the category is switched on. The third row shows that enabling warnings does not bring it
    // out.
    void load_failure_logged_data() {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("debug rule on")
            << "tarnbeck.spellcheck.debug=true"
            << QStringList{"spell checking is off: the dictionary file en_US.dic is damaged"};
        QTest::addRow("no rule") << "" << QStringList{};
        QTest::addRow("warning rule only") << "tarnbeck.spellcheck.warning=true" << QStringList{};
    }
    void load_failure_logged() {
        QFETCH(QString, rules);
        QFETCH(QStringList, expected);
        QLoggingCategory::setFilterRules(rules);
        // The list outlives a test row, so messages of an earlier row have to go first.
        spellcheck_messages.clear();
        previous_handler = qInstallMessageHandler(catch_spellcheck_messages);
        // Handler and filter rules belong to the whole process. The guard puts them back even when
        // QCOMPARE fails and returns early, so later tests do not run with this row's settings.
        const auto restore = qScopeGuard([] {
            qInstallMessageHandler(previous_handler);
            QLoggingCategory::setFilterRules({});
        });
        spellcheck::LazySpellChecker spell(damaged_load);
        (void)spell.get_spellchecker();
        (void)spell.get_spellchecker(); // latched: told once
        QCOMPARE(spellcheck_messages, expected);
    }

    // The rules in the order they show up: the outer apostrophes go, unsuitable or known words
    // give an empty list, the best correction leads, the other candidates follow in sorted order,
    // and the list ends at five. With "teh", best "the" and the others {ten, the, eh, tea} the
    // result is the, eh, tea, ten.
    void suggestion_list_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<std::optional<QString>>("best");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("expected");
        const std::optional<QString> the = QStringLiteral("the");
        const std::optional<QString> none;
        QTest::addRow("best first, others in order")
            << "teh" << QStringList{} << the << QStringList{"ten", "the", "eh", "tea"}
            << QStringList{"the", "eh", "tea", "ten"};
        QTest::addRow("best first although it sorts last")
            << "teh" << QStringList{} << std::optional<QString>("zeta")
            << QStringList{"beta", "alpha"} << QStringList{"zeta", "alpha", "beta"};
        // The best correction counts towards the five, which leaves room for four of the sorted
        // candidates: ta, tb, tc and td.
        QTest::addRow("at most five")
            << "teh" << QStringList{} << the
            << QStringList{"tg", "tf", "te", "td", "tc", "tb", "ta", "the"}
            << QStringList{"the", "ta", "tb", "tc", "td"};
        // For a word with a capital first letter the suggestions get a capital and the rest in
        // lower case, so "TEA" becomes "Tea" and not "TEA".
        QTest::addRow("capitalised for a capital first letter")
            << "Teh" << QStringList{} << the << QStringList{"TEA", "ten"}
            << QStringList{"The", "Tea", "Ten"};
        QTest::addRow("lower-case word keeps the checker's case")
            << "teh" << QStringList{} << the << QStringList{"Tehran"}
            << QStringList{"the", "Tehran"};
        // Plain comparison by character code, not alphabetical order: N is 0x4E and e is 0x65, so
        // "Neh" comes first.
        QTest::addRow("upper case sorts before lower case")
            << "teh" << QStringList{} << none << QStringList{"eh", "Neh"}
            << QStringList{"Neh", "eh"};
        QTest::addRow("word itself never offered")
            << "teh" << QStringList{} << the << QStringList{"teh", "tea"}
            << QStringList{"the", "tea"};
        QTest::addRow("best correction never twice")
            << "teh" << QStringList{} << the << QStringList{"the"} << QStringList{"the"};
        // A best correction equal to the word is dropped like any other candidate, and the list
        // then starts with the sorted ones.
        QTest::addRow("best correction equal to the word")
            << "teh" << QStringList{} << std::optional<QString>("teh") << QStringList{"tea"}
            << QStringList{"tea"};
        QTest::addRow("best correction empty")
            << "teh" << QStringList{} << std::optional<QString>("") << QStringList{"tea"}
            << QStringList{"tea"};
        QTest::addRow("nothing but the word itself")
            << "teh" << QStringList{} << std::optional<QString>("teh") << QStringList{"teh"}
            << QStringList{};
        QTest::addRow("no correction, no candidates")
            << "teh" << QStringList{} << none << QStringList{} << QStringList{};
        // Duplicates are removed after the change of capitals. "neh" and "Neh" both become "Neh"
        // and one is kept; "TEH" becomes "Teh", which is the selected word, and goes.
        QTest::addRow("capitalising makes no duplicates")
            << "Teh" << QStringList{} << the << QStringList{"neh", "Neh", "TEH"}
            << QStringList{"The", "Neh"};
        // U+1D41A is stored as a surrogate pair starting with 0xD835, which is less than 0xFF41.
        // Comparing UTF-16 units would put it first, but by code point U+FF41 is the smaller one.
        QTest::addRow("code points, not UTF-16 units")
            << "teh" << QStringList{} << none
            << QStringList{QString::fromUtf8("\U0001D41Ax"), QString::fromUtf8("\uFF41x")}
            << QStringList{QString::fromUtf8("\uFF41x"), QString::fromUtf8("\U0001D41Ax")};
        QTest::addRow("outer apostrophes removed")
            << "'teh'" << QStringList{} << the << QStringList{} << QStringList{"the"};
        // The fake would still offer "the", but a known word gets no suggestions.
        QTest::addRow("known word")
            << "teh" << QStringList{"teh"} << the << QStringList{"the"} << QStringList{};
        QTest::addRow("one letter")
            << "x'" << QStringList{} << the << QStringList{"the"} << QStringList{};
        QTest::addRow("only apostrophes")
            << "''" << QStringList{} << the << QStringList{"the"} << QStringList{};
        QTest::addRow("fifteen letters")
            << "abcdefghijklmno" << QStringList{} << the << QStringList{} << QStringList{"the"};
        QTest::addRow("fifteen code points in sixteen units")
            << QString::fromUtf8("\U0001D41Abcdefghijklmn") << QStringList{} << the << QStringList{}
            << QStringList{"the"};
        QTest::addRow("sixteen letters")
            << "abcdefghijklmnop" << QStringList{} << the << QStringList{} << QStringList{};
        QTest::addRow("all upper case")
            << "TEH" << QStringList{} << the << QStringList{} << QStringList{};
        QTest::addRow("capital inside")
            << "tEh" << QStringList{} << the << QStringList{} << QStringList{};
        QTest::addRow("digit") << "teh2" << QStringList{} << the << QStringList{} << QStringList{};
        QTest::addRow("letters beyond A to Z looked up whole")
            << QString::fromUtf8("cafè") << QStringList{} << std::optional<QString>("café")
            << QStringList{} << QStringList{QString::fromUtf8("café")};
    }
    void suggestion_list() {
        QFETCH(QString, selected);
        QFETCH(QStringList, known);
        QFETCH(std::optional<QString>, best);
        QFETCH(QStringList, others);
        QFETCH(QStringList, expected);
        // Used directly, without the lazy loader, as suggestions_for takes a loaded checker by
        // reference.
        FakeChecker fake;
        fake.known = set_of(known);
        fake.best = best;
        fake.others = set_of(others);
        QCOMPARE(spellcheck::suggestions_for(fake, selected), expected);
    }

    void context_menu_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("offered"); // the entries above the standard ones
        QTest::addRow("misspelled word")
            << 7 << QStringList{"Replace with \"the\"", "Replace with \"tea\"", "Ignore"};
        QTest::addRow("known word") << 11 << QStringList{};
    }
    void context_menu() {
        QFETCH(int, position);
        QFETCH(QStringList, offered);
        FakeSpell spell({"i", "saw", "cat"});
        spell.fake->best = QStringLiteral("the");
        spell.fake->others = {QStringLiteral("the"), QStringLiteral("tea")};

        // Built after the checker it points to, so it is also destroyed before it.
        SpellCheckTextEdit edit(&spell.lazy);
        edit.resize(400, 200);
        edit.setPlainText("I saw teh cat");
        edit.show();
        // The window has to be on screen before cursor positions are turned into global ones and a
        // popup is opened over it.
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QTextCursor at(edit.document());
        at.setPosition(position);
        const QPoint pos = edit.cursorRect(at).center();
        // Qt's own entries, then a separator and "Join lines".
        const int standard_entries =
            int(std::unique_ptr<QMenu>(edit.createStandardContextMenu(pos))->actions().size()) + 2;

        QStringList texts;
        // Starts at a value no menu can have, so the comparison below fails if no menu was found.
        int entries = -1;
        QString last;
        bool separator_after = false;
        // Gathers what the menu shows, triggers the first replacement and closes the menu. The
        // checks stay outside, because a failing QCOMPARE returns just from the function it stands
        // in, which here would be the lambda.
        const auto inspect = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            const QList<QAction*> actions = menu->actions();
            entries = int(actions.size());
            last = actions.back()->text();
            // The number of spelling entries on top, with their separator. For the misspelled word
            // these are two replacements, "Ignore" and the separator, so 4, and the loop below
            // collects the first three. For a known word it is 0 and the loop does not run.
            const qsizetype added = actions.size() - standard_entries;
            for (qsizetype i = 0; i + 1 < added; ++i)
                texts.append(actions[i]->text());
            // The test for added > 0 comes first and keeps the index from becoming -1.
            separator_after = added > 0 && actions[added - 1]->isSeparator();
            for (QAction* action : actions) {
                if (action->text().startsWith("Replace with")) {
                    action->trigger();
                    // One replacement is enough: the first entry is the best correction, and a
                    // second trigger would change the text again.
                    break;
                }
            }
            menu->close();
        };
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, edit.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(edit.viewport(), &event);
        // The menu may appear after sendEvent has returned, so this waits for it while events are
        // processed. sendEvent must not block until the menu closes, or inspect() would come too
        // late.
        QTRY_VERIFY(QApplication::activePopupWidget());
        inspect();

        QCOMPARE(texts, offered);
        QCOMPARE(last, QStringLiteral("Join lines"));
        if (offered.isEmpty()) {
            QCOMPARE(entries, standard_entries);
            QCOMPARE(edit.toPlainText(), QStringLiteral("I saw teh cat"));
            return;
        }
        // The extra entry is the separator between the spelling entries and the standard ones.
        QCOMPARE(entries, standard_entries + int(offered.size()) + 1);
        QVERIFY(separator_after);
        QCOMPARE(edit.toPlainText(), QStringLiteral("I saw the cat"));
        // setPlainText cleared the undo history, so the replacement is the one thing recorded. A
        // single undo restores the text and leaves nothing more to undo, which shows that removing
        // the old word and inserting the new one form one step.
        edit.undo();
        QCOMPARE(edit.toPlainText(), QStringLiteral("I saw teh cat"));
        QVERIFY(!edit.document()->isUndoAvailable());
    }

    // A loader that fails and a null loader must look alike to the user: the usual menu, without
    // spelling entries or a stray separator. The text is a misspelling, so a working checker could
    // have had something to offer.
    void context_menu_without_checker_data() {
        QTest::addColumn<bool>("checker_given");
        QTest::addRow("load fails") << true;
        QTest::addRow("no checker given") << false;
    }
    void context_menu_without_checker() {
        QFETCH(bool, checker_given);
        // Made in both rows, though one does not use it, and placed before the edit so that it
        // outlives it.
        spellcheck::LazySpellChecker spell(damaged_load);
        SpellCheckTextEdit edit(checker_given ? &spell : nullptr);
        edit.resize(400, 200);
        edit.setPlainText("teh");
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QPoint pos = edit.cursorRect(QTextCursor(edit.document())).center();
        // Qt's own entries, then a separator and "Join lines".
        const int standard_entries =
            int(std::unique_ptr<QMenu>(edit.createStandardContextMenu(pos))->actions().size()) + 2;
        // Stays at -1 if the active popup is not a QMenu, and the final comparison then fails.
        int entries = -1;
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, edit.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(edit.viewport(), &event);
        QTRY_VERIFY(QApplication::activePopupWidget());
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            entries = int(menu->actions().size());
            menu->close();
        }
        QCOMPARE(entries, standard_entries);
    }

    // The dictionary the user's languages ask for, then en_US.
    void dictionary_names_data() {
        QTest::addColumn<QStringList>("ui_languages");
        QTest::addColumn<QStringList>("names");
        // For the rows where no other English dictionary applies; en_US is then listed once, not
        // twice.
        const QStringList us{"en_US"};
        QTest::addRow("British English")
            << QStringList{"en-GB", "en-Latn-GB"} << QStringList{"en_GB", "en_US"};
        QTest::addRow("Canadian English") << QStringList{"en-CA"} << QStringList{"en_CA", "en_US"};
        // The region is recognised by its form, not by its place: "Latn" in the middle is passed
        // over and "AU" gives en_AU.
        QTest::addRow("Australian English, script in the middle")
            << QStringList{"en-Latn-AU"} << QStringList{"en_AU", "en_US"};
        QTest::addRow("American English") << QStringList{"en-US"} << us;
        QTest::addRow("English of no region") << QStringList{"en"} << us;
        // A region without a dictionary in the table does not produce a name such as en_NZ; it
        // falls back to en_US directly.
        QTest::addRow("an English without its own dictionary") << QStringList{"en-NZ"} << us;
        QTest::addRow("the C locale") << QStringList{"C"} << us;
        QTest::addRow("none at all") << QStringList{} << us;
        QTest::addRow("another language first, then British English")
            << QStringList{"de-DE", "de", "en-GB"} << QStringList{"en_GB", "en_US"};
        // The search ends at the first English entry, even when that is en-US. The later en-GB
        // must not add en_GB to the list, while entries in other languages, as in the German row,
        // are skipped.
        QTest::addRow("the first English one decides") << QStringList{"en-US", "en-GB"} << us;
        // Underscore and encoding suffix are accepted too: "en_GB.UTF-8" is read as en_GB.
        QTest::addRow("POSIX form") << QStringList{"en_GB.UTF-8"} << QStringList{"en_GB", "en_US"};
        QTest::addRow("region in lower case")
            << QStringList{"en-ca"} << QStringList{"en_CA", "en_US"};
    }
    void dictionary_names() {
        QFETCH(QStringList, ui_languages);
        QFETCH(QStringList, names);
        QCOMPARE(spellcheck::dictionary_names_for(ui_languages), names);
    }

    // The regional spellings, from the system's dictionaries where the
    // system has them: a private data folder holds the ones "installed".
    void regional_spelling_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("british"); // "colour" and "harbour" are words
        QTest::addRow("en-GB with en_GB installed") << QStringList{"en_GB"} << "en-GB" << true;
        QTest::addRow("en-CA with en_CA installed") << QStringList{"en_CA"} << "en-CA" << true;
        QTest::addRow("en-AU with en_AU installed") << QStringList{"en_AU"} << "en-AU" << true;
        QTest::addRow("en-GB without en_GB: en_US") << QStringList{"en_CA"} << "en-GB" << false;
        QTest::addRow("en-US beside en_GB: en_US") << QStringList{"en_GB"} << "en-US" << false;
    }
    void regional_spelling() {
        QFETCH(QStringList, installed);
        QFETCH(QString, language);
        QFETCH(bool, british);
        const QDir system(QStringLiteral("/usr/share/hunspell"));
        // Checks the three dictionaries in each row, including those the row does not copy.
        for (const char* name : {"en_GB", "en_CA", "en_AU"})
            TARNBECK_REQUIRE(
                system.exists(QLatin1StringView(name) + QStringLiteral(".dic")),
                QStringLiteral("the %1 dictionary (scripts/install-deps.sh installs it)")
                    .arg(QLatin1StringView(name)));
        const QTemporaryDir data;
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("hunspell")));
        // A Hunspell dictionary is a pair: the .aff file holds the affix rules and encoding, the
        // .dic file the words. Both must be copied under the same name.
        for (const QString& name : installed)
            for (const char* kind : {".aff", ".dic"})
                QVERIFY(QFile::copy(
                    system.filePath(name + QLatin1StringView(kind)),
                    data.filePath(QStringLiteral("hunspell/") + name + QLatin1StringView(kind))));
        const QByteArray data_dirs = qgetenv("XDG_DATA_DIRS");
        const QByteArray data_home = qgetenv("XDG_DATA_HOME");
        // The environment belongs to the process, so the old values are written back on any way
        // out of the test, including a failed check.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_DIRS", data_dirs);
            qputenv("XDG_DATA_HOME", data_home);
        });
        // Points the search for shared data at the private folder, so that the dictionaries
        // installed on the machine do not decide the result. The user's data folder is redirected
        // as well, to a path with no dictionaries in it.
        test_support::set_env("XDG_DATA_DIRS", data.path());
        test_support::set_env("XDG_DATA_HOME", data.filePath(QStringLiteral("home")));
        const auto checker =
            spellcheck::create_spellchecker_for(spellcheck::dictionary_names_for({language}));
        const QSet<QString> unknown = checker->unknown(set_of({"colour", "harbour", "teh"}));
        // "teh" is wrong in both spellings and serves as a control: it shows that a checker was
        // loaded and does reject words, rather than accepting everything.
        QCOMPARE(unknown, british ? set_of({"teh"}) : set_of({"colour", "harbour", "teh"}));
    }

    // The build copies the dictionary into the application's data folder.
    void dictionary_in_data_folder() {
        // value(0) gives an empty string for an empty list, where operator[] would be out of
        // range. The comparison below then reports the failure.
        const QDir dir(spellcheck::dictionary_folders().value(0));
        QCOMPARE(dir.absolutePath(), app_paths::dictionary_folder());
        QVERIFY(dir.exists("en_US.aff"));
        QVERIFY(dir.exists("en_US.dic"));
    }

    void window_loader_reads_the_dictionary() {
        // Constructed without a factory, unlike in the tests above, so this runs the default
        // loader with the real dictionary.
        spellcheck::LazySpellChecker spell;
        const spellcheck::SpellChecker* const checker = spell.get_spellchecker();
        QVERIFY(checker != nullptr);
        QCOMPARE(checker->correction("becuase"), std::optional<QString>("because"));
    }

    void hunspell_corrects() {
        const std::unique_ptr<spellcheck::SpellChecker> checker = spellcheck::create_spellchecker();
        QCOMPARE(checker->correction("becuase"), std::optional<QString>("because"));
        QVERIFY(checker->candidates("becuase").contains("because"));
        // For a word it knows, correction() returns the word itself and not an empty optional.
        QCOMPARE(checker->correction("cat"), std::optional<QString>("cat"));
        // "paris" and "nasa" stand in lower case on purpose. The highlighter asks in lower case,
        // so unknown() has to accept names and acronyms in that form, or a correctly written
        // "Paris" would be underlined.
        const QSet<QString> words =
            set_of({"the", "becuase", "teh", "don't", "cat", "paris", "nasa", "recieve"});
        QCOMPARE(checker->unknown(words), set_of({"becuase", "teh", "recieve"}));
        QCOMPARE(spellcheck::suggestions_for(*checker, u"Becuase").value(0), "Because");
    }

    // Each row must end in SpellCheckerError when the checker is created, not in a checker that
    // rejects or accepts everything.
    void damaged_dictionary_data() {
        QTest::addColumn<QByteArray>("aff");
        QTest::addColumn<QByteArray>("dic");
        QTest::addColumn<bool>("aff_exists");
        // With aff_exists false neither file is written, which sets this row apart from the next,
        // where both exist with no content.
        QTest::addRow("missing files") << QByteArray() << QByteArray() << false;
        QTest::addRow("empty files") << QByteArray() << QByteArray() << true;
        // The first line of a .dic file has to be the number of words; here it is a word.
        QTest::addRow("no word count")
            << QByteArray("SET UTF-8\n") << QByteArray("the\ncat\n") << true;
        // The files are well formed and the count is right, yet loading is refused, so the
        // contents are checked as well as the form.
        QTest::addRow("words missing")
            << QByteArray("SET UTF-8\n") << QByteArray("2\nxyz\nqqq\n") << true;
        QTest::addRow("unknown encoding")
            << QByteArray("SET KLINGON-1\n") << QByteArray("1\nthe\n") << true;
    }
    void damaged_dictionary() {
        QFETCH(QByteArray, aff);
        QFETCH(QByteArray, dic);
        QFETCH(bool, aff_exists);
        const QTemporaryDir dir;
        const QString aff_path = dir.filePath("en_US.aff");
        const QString dic_path = dir.filePath("en_US.dic");
        // The QFile objects end with this block, which closes them and writes out their buffers
        // before the checker reads the files.
        if (aff_exists) {
            QFile aff_file(aff_path);
            QVERIFY(aff_file.open(QIODevice::WriteOnly));
            aff_file.write(aff);
            QFile dic_file(dic_path);
            QVERIFY(dic_file.open(QIODevice::WriteOnly));
            dic_file.write(dic);
        }
        QVERIFY_THROWS_EXCEPTION(spellcheck::SpellCheckerError,
                                 spellcheck::create_spellchecker_from(aff_path, dic_path));
    }

    // Debian's en_GB files begin with a byte order mark; Hunspell reads past it.
    void dictionary_with_a_byte_order_mark() {
        const QTemporaryDir dir;
        const QString aff_path = dir.filePath("en_GB.aff");
        const QString dic_path = dir.filePath("en_GB.dic");
        QFile aff_file(aff_path);
        QVERIFY(aff_file.open(QIODevice::WriteOnly));
        // The three bytes are the UTF-8 byte order mark. Taken as part of the text, it would hide
        // the SET keyword here and the word count in the .dic file.
        aff_file.write("\xEF\xBB\xBFSET UTF-8\n");
        // Closed by hand because the QFile lives to the end of the test: unwritten buffers would
        // leave the loader with an incomplete file.
        aff_file.close();
        QFile dic_file(dic_path);
        QVERIFY(dic_file.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes in all hex digits that follow: "\xBF2"
        // would be read as one oversized escape. The .aff text needs no split, as S is not a hex
        // digit.
        dic_file.write("\xEF\xBB\xBF"
                       "2\nthe\ncolour\n");
        dic_file.close();
        const auto checker = spellcheck::create_spellchecker_from(aff_path, dic_path);
        // "color" is rejected and the two listed words are accepted, so the first and the last
        // line of the list were both read.
        QCOMPARE(checker->unknown(set_of({"the", "colour", "color"})), set_of({"color"}));
    }

    void cli_spell() {
        const test_support::RunResult json =
            test_support::run(TARNBECK_CLI_PATH, {"spell", "--json", "becuase", "the", "Teh"});
        // Unknown words are a normal result, not an error: the exit code is 0 although "becuase"
        // is misspelled.
        QCOMPARE(json.exit_code, 0);
        const QList<QByteArray> lines = json.out.split('\n');
        // Three words give three lines, and the newline after the last one makes split() return an
        // empty fourth piece.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QByteArray(R"({"word": "becuase", "known": false, "correction": )"
                                      R"("because", "suggestions": ["because", "barbecue"]})"));
        QCOMPARE(lines[1], QByteArray(R"({"word": "the", "known": true, "correction": "the", )"
                                      R"("suggestions": []})"));
        // Checks just the start of the list: "Teh" gets capitalised suggestions with "The" in
        // front, while the remaining ones are left open.
        QVERIFY2(lines[2].contains(R"("suggestions": ["The", )"), lines[2]);

        const test_support::RunResult plain =
            test_support::run(TARNBECK_CLI_PATH, {"spell", "becuase"});
        QCOMPARE(plain.exit_code, 0);
        QCOMPARE(plain.out, QByteArray("becuase: unknown; correction: because; "
                                       "suggestions: because, barbecue\n"));

        const test_support::RunResult none = test_support::run(TARNBECK_CLI_PATH, {"spell"});
        // Without a word to check the command ends with code 2 and leaves standard output empty,
        // so a script reading the output gets no partial result.
        QCOMPARE(none.exit_code, 2);
        QVERIFY(none.out.isEmpty());
    }
};

QTEST_MAIN(TestSpellcheck)
#include "test_spellcheck.moc"
