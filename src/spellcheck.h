// The shared spell checker, the misspelling highlighter and the text box
// with its suggestions menu.
#pragma once

#include <QPlainTextEdit>
#include <QSet>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <optional>

namespace spellcheck {

// English spell checker over a Hunspell dictionary. Words are lower case.
class SpellChecker {
public:
    virtual ~SpellChecker() = default;
    virtual QSet<QString> unknown(const QSet<QString>& words) const = 0;
    virtual std::optional<QString> correction(const QString& word) const = 0;
    virtual QSet<QString> candidates(const QString& word) const = 0;
};

// The run's shared checker, loaded on first use; null when loading failed.
SpellChecker* get_spellchecker();

} // namespace spellcheck

class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SpellHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat format;
};

class SpellCheckTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SpellCheckTextEdit(QWidget* parent = nullptr);
};
