// Spell-check costs the user can feel: loading the dictionary, highlighting
// a full text box, and building the suggestions for one right-click.
// Each row: the median of several runs, beside a baseline measured in the
// same run (reading the files; the same document without highlighter;
// Hunspell's own suggest call).
#include "bench_support.h"
#include "spellcheck/highlighter.h"
#include "spellcheck/words.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>
#include <cstdio>
#include <functional>
#include <hunspell/hunspell.hxx>
#include <vector>

namespace {

constexpr int RUNS = 11;
constexpr qsizetype BOX_CHARACTERS = 10000;

double median_ms(const std::function<void(int)>& work, int runs = RUNS) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(bench_support::elapsed_ms([&] { work(run); }));
    return bench_support::median(std::move(times));
}

void row(const char* what, double ms, const char* baseline, double baseline_ms, double target) {
    std::printf("%-34s %9.2f ms  (target <= %5.0f ms)  %-26s %9.2f ms  ratio %6.2f\n", what, ms,
                target, baseline, baseline_ms, baseline_ms > 0 ? ms / baseline_ms : 0.0);
}

// Running English with a misspelling now and then, in paragraphs of lines
// as recognised screen text arrives.
QString realistic_box() {
    const QStringList lines{
        "The quick brown fox jumps over the lazy dog while the farmer watches.",
        "Teh committee will recieve the report befor the meeting on Tuesday.",
        "Recognised text often holds line breaks where the screen wrapped it,",
        "and sometimes a word is definately misspelled becuase of the font.",
        "It's important that the highlighter keeps up with typing and pasting;",
        "NASA, iPhone and McDonald are skipped, as are numbers like 42 or 3rd.",
        "Wierd spellings such as accomodate, seperate and occured are common.",
    };
    QString box;
    for (int i = 0; box.size() < BOX_CHARACTERS; ++i) {
        box += lines[i % lines.size()];
        box += (i % 4 == 3) ? QStringLiteral("\n\n") : QStringLiteral("\n");
    }
    box.truncate(BOX_CHARACTERS);
    return box;
}

const QStringList MISSPELLINGS{"becuase",    "recieve",  "definately", "seperate", "accomodate",
                               "occured",    "wierd",    "thier",      "untill",   "goverment",
                               "neccessary", "tommorow", "begining",   "beleive",  "calender"};

std::string local_path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QApplication app(argc, argv);
    const QString folder = spellcheck::dictionary_folders().front();
    const QString aff = folder + QStringLiteral("/en_US.aff");
    const QString dic = folder + QStringLiteral("/en_US.dic");
    std::printf("dictionary: %s; medians of %d runs\n\n", qPrintable(folder), RUNS);

    // Loading the dictionary, against just reading its two files.
    const double load = median_ms([](int) { (void)spellcheck::create_spellchecker(); });
    const double read = median_ms([&](int) {
        for (const QString& path : {aff, dic}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                (void)file.readAll();
        }
    });
    row("dictionary load", load, "reading the files", read, 150);

    // A full box through the highlighter, against the same document bare.
    const QString box = realistic_box();
    spellcheck::LazySpellChecker spell;
    (void)spell.get_spellchecker(); // loaded before, as by the window's timer
    const auto fill = [&box, &spell](bool highlighted) {
        QTextDocument document;
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        std::unique_ptr<SpellHighlighter> highlighter;
        if (highlighted)
            highlighter = std::make_unique<SpellHighlighter>(&document, &spell);
        document.setPlainText(box);
        if (highlighter)
            highlighter->rehighlight();
    };
    const double highlighted = median_ms([&](int) { fill(true); });
    const double bare = median_ms([&](int) { fill(false); });
    row("highlight 10,000 characters", highlighted, "same text, no highlighter", bare, 20);

    // One right-click on a misspelled word, with a word the checker has not
    // seen yet each time, against Hunspell's own suggest on the same words.
    const std::unique_ptr<spellcheck::SpellChecker> checker = spellcheck::create_spellchecker();
    const int words = int(MISSPELLINGS.size());
    const double suggest = median_ms(
        [&](int run) { (void)spellcheck::suggestions_for(*checker, MISSPELLINGS[run]); }, words);
    Hunspell hunspell(local_path(aff).c_str(), local_path(dic).c_str());
    const double raw =
        median_ms([&](int run) { (void)hunspell.suggest(MISSPELLINGS[run].toStdString()); }, words);
    row("suggestions for one word", suggest, "Hunspell suggest alone", raw, 60);

    double worst = 0;
    QString worst_word;
    for (const QString& word : MISSPELLINGS) {
        const std::unique_ptr<spellcheck::SpellChecker> fresh = spellcheck::create_spellchecker();
        QElapsedTimer timer;
        timer.start();
        (void)spellcheck::suggestions_for(*fresh, word);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (ms > worst) {
            worst = ms;
            worst_word = word;
        }
    }
    std::printf("\nslowest suggestions: %.2f ms for \"%s\"\n", worst, qPrintable(worst_word));
    return 0;
}
