// The captured-text box's menu and keys.
#include "main_window/spell_text_edit.h"

#include "spellcheck/words.h"
#include "text_tools/text_tools.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {

spellcheck::SpellChecker* loaded(spellcheck::LazySpellChecker* spell) {
    return spell ? spell->get_spellchecker() : nullptr;
}

} // namespace

SpellCheckTextEdit::SpellCheckTextEdit(spellcheck::LazySpellChecker* spell, QWidget* parent)
    : QPlainTextEdit(parent)
    , spell(spell) {
    setTabChangesFocus(true);
}

// Takes the cursor by value, so selecting the word moves neither the caller's cursor nor the
// box's. A missing checker, a correct or ignored word and an exception all give an empty Spelling,
// whose unset word tells add_spelling_entries to add nothing; the rest of the menu still opens.
SpellCheckTextEdit::Spelling SpellCheckTextEdit::spelling_at(QTextCursor at) const {
    const spellcheck::SpellChecker* checker = loaded(spell);
    if (!checker)
        return {};
    at.select(QTextCursor::WordUnderCursor);
    const QString selected = at.selectedText();
    try {
        const std::optional<QString> key = spellcheck::misspelled_key(*checker, selected);
        if (!key || spell->is_ignored(*key))
            return {};
        return {at, *key, spellcheck::suggestions_for(*checker, selected)};
    } catch (const std::exception& error) {
        qCDebug(spellcheck::log_category, "no suggestions offered: %s", error.what());
        return {};
    }
}

void SpellCheckTextEdit::add_spelling_entries(QMenu& menu, const Spelling& spelling) {
    if (!spelling.word)
        return;
    // Entries go in before the first standard action, so they keep their order of insertion:
    // suggestions "a" and "b" give a, b, Ignore, a separator, then the standard entries. In an
    // empty menu the anchor is null and insertAction appends.
    QAction* const anchor = menu.actions().value(0, nullptr);
    for (const QString& suggestion : spelling.suggestions) {
        auto* const action =
            new QAction(QStringLiteral("Replace with \"") + suggestion + u'"', &menu);
        // The copy's selection spans the whole word; one edit, one undo step.
        connect(
            action, &QAction::triggered, this,
            [replace = *spelling.word, suggestion]() mutable { replace.insertText(suggestion); });
        menu.insertAction(anchor, action);
    }
    auto* const ignore = new QAction(QStringLiteral("Ignore"), &menu);
    // The key is copied because the menu outlives this call and the Spelling it came from.
    // Ignoring comes before the signal, so a rehighlight connected to it already finds the word
    // ignored.
    connect(ignore, &QAction::triggered, this, [this, key = spelling.key] {
        spell->ignore(key);
        Q_EMIT word_ignored(key);
    });
    menu.insertAction(anchor, ignore);
    menu.insertSeparator(anchor);
}

void SpellCheckTextEdit::add_text_entries(QMenu& menu) {
    menu.addSeparator();
    QAction* const join =
        menu.addAction(QStringLiteral("Join lines"), this, &SpellCheckTextEdit::join_lines);
    join->setEnabled(!isReadOnly() && !document()->isEmpty());
}

// Tells text_tools::join_lines whether a word is known. An ignored word counts as known without
// asking the dictionary. No checker or an exception means false, so a failing lookup does not
// break off the join.
bool SpellCheckTextEdit::is_word(const QString& word) const {
    const spellcheck::SpellChecker* checker = loaded(spell);
    if (!checker)
        return false;
    const QString key = word.toLower();
    try {
        return spell->is_ignored(key) || !checker->unknown({key}).contains(key);
    } catch (const std::exception& error) {
        qCDebug(spellcheck::log_category, "a word taken as unknown: %s", error.what());
        return false;
    }
}

void SpellCheckTextEdit::join_lines() {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::Document);
    // A selection's line breaks come as paragraph separators.
    QString selected = cursor.selectedText();
    // Both the joining and the comparison with its result below work on line feeds.
    selected.replace(QChar::ParagraphSeparator, u'\n');
    const std::string joined =
        text_tools::join_lines(selected.toStdString(), [this](std::string_view word) {
            return is_word(QString::fromUtf8(word.data(), qsizetype(word.size())));
        });
    const QString text = QString::fromStdString(joined);
    if (text == selected)
        return; // nothing to join: nothing to undo either
    // Replaces the selection and leaves the cursor after the new text with nothing selected. The
    // cursor is a copy, so the box takes up that position only through setTextCursor.
    cursor.insertText(text);
    setTextCursor(cursor);
}

void SpellCheckTextEdit::show_menu(const QTextCursor& at, QMenu* menu, const QPoint& global_pos) {
    // Shown without waiting for it, and gone once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    add_spelling_entries(*menu, spelling_at(at));
    add_text_entries(*menu);
    menu->popup(global_pos);
}

void SpellCheckTextEdit::show_menu_at_text_cursor() {
    const QRect caret = cursorRect();
    // cursorRect() is in viewport coordinates, so the viewport maps it, not the box. Opening at
    // the bottom edge keeps the caret's line in view.
    show_menu(textCursor(), createStandardContextMenu(),
              viewport()->mapToGlobal(caret.bottomLeft()));
}

void SpellCheckTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard, the word is the one the user is typing at.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        show_menu_at_text_cursor();
        return;
    }
    // A right-click leaves the text cursor alone: the spelling entries concern the word under the
    // mouse, while Join lines still takes the box's own selection.
    show_menu(cursorForPosition(event->pos()), createStandardContextMenu(event->pos()),
              event->globalPos());
}

void SpellCheckTextEdit::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is dropped so that it cannot defeat the exact comparisons below. With a
    // further modifier, as in Ctrl+Shift+F10, the key goes on to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        show_menu_at_text_cursor();
        return;
    }
    // Tab moves the focus on; the tab character stays within reach.
    if (event->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier) {
        insertPlainText(QStringLiteral("\t"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
