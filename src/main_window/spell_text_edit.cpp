// The captured-text box's suggestions menu.
#include "main_window/spell_text_edit.h"

#include "spellcheck/words.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

spellcheck::SpellChecker* loaded(spellcheck::LazySpellChecker* spell) {
    return spell ? spell->get_spellchecker() : nullptr;
}

} // namespace

SpellCheckTextEdit::SpellCheckTextEdit(spellcheck::LazySpellChecker* spell, QWidget* parent)
    : QPlainTextEdit(parent)
    , spell(spell) {}

std::pair<QStringList, std::optional<QTextCursor>>
SpellCheckTextEdit::suggestions_at(const QPoint& pos) const {
    const spellcheck::SpellChecker* checker = loaded(spell);
    if (!checker)
        return {};
    QTextCursor cursor = cursorForPosition(pos);
    cursor.select(QTextCursor::WordUnderCursor);
    QStringList list;
    try {
        list = spellcheck::suggestions_for(*checker, cursor.selectedText());
    } catch (const std::exception& error) {
        qCDebug(spellcheck::log_category, "no suggestions offered: %s", error.what());
        return {};
    }
    if (list.isEmpty())
        return {};
    return {list, cursor};
}

void SpellCheckTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Shown without waiting for it, and gone once closed.
    QMenu* const menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto [suggestions, cursor] = suggestions_at(event->pos());
    if (cursor) {
        QAction* const anchor = menu->actions().value(0, nullptr);
        for (const QString& suggestion : suggestions) {
            auto* const action =
                new QAction(QStringLiteral("Replace with \"") + suggestion + u'"', menu);
            // The copy's selection spans the whole word; one edit, one undo step.
            connect(action, &QAction::triggered, this,
                    [replace = *cursor, suggestion]() mutable { replace.insertText(suggestion); });
            menu->insertAction(anchor, action);
        }
        menu->insertSeparator(anchor);
    }
    menu->popup(event->globalPos());
}
