// The captured-text box: a plain-text editor with spelling replacements.
#pragma once

#include "spellcheck/spellcheck.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>
#include <optional>
#include <utility>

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
