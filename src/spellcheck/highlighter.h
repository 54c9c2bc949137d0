// The misspelling highlighter: a wavy underline under unknown words.
#pragma once

#include "spellcheck/spellcheck.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Underlines the words of each block that the checker does not know. A null
// checker, or one that fails to load, leaves every block without underlines.
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellHighlighter(QTextDocument* document, spellcheck::LazySpellChecker* spell);

protected:
    void highlightBlock(const QString& text) override;

private:
    spellcheck::LazySpellChecker* const spell;
    QTextCharFormat misspelling_format;
};
