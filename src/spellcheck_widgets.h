// The misspelling highlighter and the text box with its suggestions menu.
#pragma once

#include "spellcheck.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <optional>
#include <utility>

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

// A plain-text editor whose context menu offers spelling replacements; with
// a null checker, or one that fails to load, it shows the standard menu only.
class SpellCheckTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SpellCheckTextEdit(spellcheck::LazySpellChecker* spell, QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The suggestions for the word at a viewport position, with a cursor
    // selecting the text they replace; no cursor when there are none.
    std::pair<QStringList, std::optional<QTextCursor>> suggestions_at(const QPoint& pos) const;

    spellcheck::LazySpellChecker* const spell;
};
