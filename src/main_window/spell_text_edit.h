// The captured-text box: a plain-text editor with spelling replacements.
#pragma once

#include "spellcheck/spellcheck.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <optional>

class QMenu;

// A plain-text editor whose context menu offers spelling replacements and
// "Ignore" for a misspelled word, and "Join lines" for the selection or the
// whole text; with a null checker, or one that fails to load, it shows no
// spelling entries (and Join lines keeps every line-end hyphen). The menu opens for the word under
// the mouse, or, from the keyboard (the Menu key, Shift+F10), for the word at
// the text cursor. Tab moves on to the next control; Ctrl+Tab types a tab.
class SpellCheckTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SpellCheckTextEdit(spellcheck::LazySpellChecker* spell, QWidget* parent = nullptr);

    // Joins the lines of each paragraph of the selection, or of the whole
    // text when nothing is selected; one step for undo.
    void join_lines();

Q_SIGNALS:
    // The user let this word (in lower case) be; its underlines must go.
    void word_ignored(const QString& word);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the menu offers for the word at a cursor: the word's span, its
    // key and the replacements. No span when the word is not misspelled.
    struct Spelling {
        std::optional<QTextCursor> word;
        QString key;
        QStringList suggestions;
    };
    Spelling spelling_at(QTextCursor at) const;
    void add_spelling_entries(QMenu& menu, const Spelling& spelling);
    void add_text_entries(QMenu& menu);
    bool is_word(const QString& word) const;
    void show_menu(const QTextCursor& at, QMenu* menu, const QPoint& global_pos);
    void show_menu_at_text_cursor();

    spellcheck::LazySpellChecker* const spell;
};
