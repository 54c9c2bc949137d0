// Test access to the spell-check module: word rules, dictionary loading and
// its logging category.
#pragma once

#include "spellcheck/spellcheck.h"

#include <QLatin1StringView>
#include <QLoggingCategory>
#include <QStringList>
#include <vector>

namespace spellcheck {

// Runs of ASCII letters and apostrophes that the highlighter looks up.
inline constexpr QLatin1StringView WORD_RE{"[A-Za-z']{2,}"};

// A word found in a block: its start in UTF-16 units, as setFormat counts.
struct BlockWord {
    qsizetype start = 0;
    QString word;
    friend bool operator==(const BlockWord&, const BlockWord&) = default;
};

// The matches of WORD_RE with their outer apostrophes removed, keeping
// only the checkable ones, in text order.
std::vector<BlockWord> block_words(const QString& text);

// Whether a word is worth looking up: no digit, not all upper case and no
// upper case after the first character.
bool checkable(QStringView word);

// The text without the ASCII apostrophes at its start and end.
QStringView strip_apostrophes(QStringView text);

// Length in Unicode code points.
qsizetype code_point_count(QStringView text);

// Ascending order of code points (UTF-16 order differs above U+D7FF).
bool code_point_less(QStringView a, QStringView b);

// First character upper case, all the others lower case.
QString capitalized(QStringView word);

// The folders searched for the dictionaries, in order: the application's
// own (en_US), then the system's Hunspell folders.
QStringList dictionary_folders();

// The dictionaries to try, best first, for the user's languages as
// QLocale::uiLanguages gives them ("en-GB"): the first English one picks
// en_GB, en_CA or en_AU, and en_US comes last.
QStringList dictionary_names_for(const QStringList& ui_languages);

// A checker over the first of the named dictionaries that is installed.
// Throws SpellCheckerError.
std::unique_ptr<SpellChecker> create_spellchecker_for(const QStringList& names);

// A checker over the given Hunspell files. Throws SpellCheckerError.
std::unique_ptr<SpellChecker> create_spellchecker_from(const QString& aff_path,
                                                       const QString& dic_path);

// Where failures that the user is never shown are told; debug messages only,
// off by default ("tarnbeck.spellcheck.debug=true" turns them on).
inline constexpr char LOG_CATEGORY[] = "tarnbeck.spellcheck";
Q_DECLARE_LOGGING_CATEGORY(log_category)

} // namespace spellcheck
