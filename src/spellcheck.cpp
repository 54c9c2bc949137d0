#include "spellcheck.h"

namespace spellcheck {

// Placeholder until the spell checker lands.
SpellChecker* get_spellchecker() {
    return nullptr;
}

} // namespace spellcheck

SpellHighlighter::SpellHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document) {}

void SpellHighlighter::highlightBlock(const QString&) {}

SpellCheckTextEdit::SpellCheckTextEdit(QWidget* parent)
    : QPlainTextEdit(parent) {}
