// The spell checker, its lazy loader and the suggestion list: Qt Core only,
// so the command-line companion can use them without any widget.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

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

// A new checker over the English dictionary of the user's locale: en_GB,
// en_CA or en_AU when the locale asks for one and the system has it, else
// the application's en_US (the system's only when the application has none).
// Throws SpellCheckerError.
std::unique_ptr<SpellChecker> create_spellchecker();

// A checker created on first use, for an owner that wants spell checking
// without waiting for the dictionary up front. Exactly one load is tried:
// a failure is final for this object and only logged, under the category
// "tarnbeck.spellcheck" at debug level, which is off unless a logging rule
// turns it on. The widgets that ask it hold a pointer, so it must outlive
// them.
class LazySpellChecker {
public:
    using Factory = std::function<std::unique_ptr<SpellChecker>()>;

    // The factory makes the checker; a null result counts as a failed load.
    explicit LazySpellChecker(Factory factory = create_spellchecker);
    LazySpellChecker(const LazySpellChecker&) = delete;
    LazySpellChecker& operator=(const LazySpellChecker&) = delete;

    // The checker, loading it on the first call; null when loading failed.
    SpellChecker* get_spellchecker();

    // Words the user lets be for the rest of this object's life, whatever
    // the dictionary says. Kept in lower case, like queries; nothing stored.
    void ignore(const QString& word);
    bool is_ignored(const QString& lower_case_word) const;

private:
    Factory factory;
    std::unique_ptr<SpellChecker> spell;
    bool spell_load_failed = false;
    QSet<QString> ignored;
};

// The replacements offered for the text Qt selected as the word under the
// mouse, best first; empty when nothing should be offered.
QStringList suggestions_for(const SpellChecker& checker, QStringView selected);

// The word of the text Qt selected, in lower case, when it is one the
// highlighter would underline (checkable and unknown); else nothing.
std::optional<QString> misspelled_key(const SpellChecker& checker, QStringView selected);

} // namespace spellcheck
