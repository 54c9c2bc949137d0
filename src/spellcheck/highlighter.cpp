// The misspelling highlighter.
#include "spellcheck/highlighter.h"

#include "spellcheck/words.h"

#include <QColor>

namespace {

// Underlines the words of a text block that the checker does not know and that are not ignored.
// Each block is split into words, their lower-case forms are looked up together as a set, and a
// second pass formats the misses at their positions. Without a checker, the block is left plain.
spellcheck::SpellChecker* loaded(spellcheck::LazySpellChecker* spell) {
    return spell ? spell->get_spellchecker() : nullptr;
}

} // namespace

SpellHighlighter::SpellHighlighter(QTextDocument* document, spellcheck::LazySpellChecker* spell)
    : QSyntaxHighlighter(document)
    , spell(spell) {
    misspelling_format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    misspelling_format.setUnderlineColor(QColor(220, 30, 30));
}

void SpellHighlighter::highlightBlock(const QString& text) {
    // Loaded first, even for an empty block, so an early pass loads it.
    const spellcheck::SpellChecker* checker = loaded(spell);
    if (!checker || text.isEmpty())
        return;
    const std::vector<spellcheck::BlockWord> words = spellcheck::block_words(text);
    if (words.empty())
        return;
    QSet<QString> keys;
    for (const spellcheck::BlockWord& found : words)
        keys.insert(found.word.toLower());
    QSet<QString> missing;
    // An exception must not escape into Qt, which calls this while it updates the document.
    try {
        missing = checker->unknown(keys);
    } catch (const std::exception& error) {
        qCDebug(spellcheck::log_category, "a block stays without underlines: %s", error.what());
        return;
    }
    for (const spellcheck::BlockWord& found : words) {
        const QString key = found.word.toLower();
        // A checker was found, so spell cannot be null here.
        if (missing.contains(key) && !spell->is_ignored(key))
            setFormat(int(found.start), int(found.word.size()), misspelling_format);
    }
}
