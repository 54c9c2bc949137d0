// The shared spell checker, the misspelling highlighter and the text box
// with its suggestions menu.
#pragma once

#include <QPlainTextEdit>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace spellcheck {

// English spell checker over a dictionary. Queries are lower-case words.
class SpellChecker {
public:
    virtual ~SpellChecker() = default;
    // The words the dictionary lacks, spelled as they were given.
    virtual QSet<QString> unknown(const QSet<QString>& words) const = 0;
    // The preferred correction; the word itself when it is known.
    virtual std::optional<QString> correction(const QString& word) const = 0;
    // Plausible corrections, possibly including the word itself.
    virtual QSet<QString> candidates(const QString& word) const = 0;
};

// The dictionary is missing, damaged or unusable.
class SpellCheckerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Suggestions are offered for words of this many code points, inclusive.
inline constexpr qsizetype MIN_SUGGESTED_WORD_LENGTH = 2;
inline constexpr qsizetype MAX_SUGGESTED_WORD_LENGTH = 15;
inline constexpr qsizetype MAX_SUGGESTIONS = 5;

// A new checker over the application's English dictionary (the system's
// Hunspell folders only when the application has none).
// Throws SpellCheckerError.
std::unique_ptr<SpellChecker> create_spellchecker();

// The run's shared checker, loaded on first use; null when loading failed.
// A failed load is never retried.
SpellChecker* get_spellchecker();

// The replacements offered for the text Qt selected as the word under the
// mouse, best first; empty when nothing should be offered.
QStringList suggestions_for(const SpellChecker& checker, QStringView selected);

} // namespace spellcheck

// Underlines the words of each block that the shared checker does not know.
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SpellHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat format;
};

// A plain-text editor whose context menu offers spelling replacements.
class SpellCheckTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SpellCheckTextEdit(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The suggestions for the word at a viewport position, with a cursor
    // selecting the text they replace; no cursor when there are none.
    std::pair<QStringList, std::optional<QTextCursor>> suggestions_at(const QPoint& pos) const;
};
