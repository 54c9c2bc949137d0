// The misspelling highlighter and the text box's suggestions menu.
#include "spellcheck_widgets.h"

#include "spellcheck_internal.h"

#include <QAction>
#include <QColor>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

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
    try {
        missing = checker->unknown(keys);
    } catch (const std::exception& error) {
        qCDebug(spellcheck::log_category, "a block stays without underlines: %s", error.what());
        return;
    }
    for (const spellcheck::BlockWord& found : words) {
        if (missing.contains(found.word.toLower()))
            setFormat(int(found.start), int(found.word.size()), misspelling_format);
    }
}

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
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    const auto [suggestions, cursor] = suggestions_at(event->pos());
    if (cursor) {
        QAction* const anchor = menu->actions().value(0, nullptr);
        for (const QString& suggestion : suggestions) {
            auto* const action =
                new QAction(QStringLiteral("Replace with \"") + suggestion + u'"', menu.get());
            // The copy's selection spans the whole word; one edit, one undo step.
            connect(action, &QAction::triggered, this,
                    [replace = *cursor, suggestion]() mutable { replace.insertText(suggestion); });
            menu->insertAction(anchor, action);
        }
        menu->insertSeparator(anchor);
    }
    menu->exec(event->globalPos());
}
