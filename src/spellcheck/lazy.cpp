// The lazy checker, the word rules and the suggestion list.
#include "spellcheck/words.h"

#include <QChar>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <utility>

namespace spellcheck {

// Critical as the default level: the module logs at debug only, so nothing
// is printed unless a rule asks for it.
Q_LOGGING_CATEGORY(log_category, LOG_CATEGORY, QtCriticalMsg)

namespace {

// Calls f for each code point; a lone surrogate passes as itself.
template <typename F> void for_each_code_point(QStringView text, F&& f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(unit, text[i + 1]));
            ++i;
        } else {
            f(char32_t(unit.unicode()));
        }
    }
}

std::u32string code_points(QStringView text) {
    std::u32string out;
    out.reserve(std::size_t(text.size()));
    for_each_code_point(text, [&](char32_t c) { out.push_back(c); });
    return out;
}

} // namespace

LazySpellChecker::LazySpellChecker(Factory factory)
    : factory(std::move(factory)) {}

SpellChecker* LazySpellChecker::get_spellchecker() {
    if (spell || spell_load_failed)
        return spell.get();
    // Spell checking is simply off after a failure; the user is told nothing.
    try {
        spell = factory ? factory() : nullptr;
        if (!spell)
            qCDebug(log_category, "spell checking is off: no checker was made");
    } catch (const std::exception& error) {
        qCDebug(log_category, "spell checking is off: %s", error.what());
    } catch (...) {
        qCDebug(log_category, "spell checking is off: loading failed with an unknown error");
    }
    spell_load_failed = !spell;
    return spell.get();
}

void LazySpellChecker::ignore(const QString& word) {
    ignored.insert(word.toLower());
}

bool LazySpellChecker::is_ignored(const QString& lower_case_word) const {
    return ignored.contains(lower_case_word);
}

QStringView strip_apostrophes(QStringView text) {
    while (!text.isEmpty() && text.front() == u'\'')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == u'\'')
        text.chop(1);
    return text;
}

qsizetype code_point_count(QStringView text) {
    qsizetype count = 0;
    for_each_code_point(text, [&](char32_t) { ++count; });
    return count;
}

bool code_point_less(QStringView a, QStringView b) {
    return code_points(a) < code_points(b);
}

QString capitalized(QStringView word) {
    if (word.isEmpty())
        return {};
    const qsizetype first_length = word.front().isHighSurrogate() && word.size() > 1 ? 2 : 1;
    return word.first(first_length).toString().toUpper() +
           word.sliced(first_length).toString().toLower();
}

bool checkable(QStringView word) {
    bool first = true;
    bool upper_seen = false;
    bool lower_seen = false;
    bool upper_after_first = false;
    bool digit_seen = false;
    for_each_code_point(word, [&](char32_t c) {
        digit_seen = digit_seen || QChar::digitValue(c) >= 0;
        if (QChar::isUpper(c)) {
            upper_seen = true;
            upper_after_first = upper_after_first || !first;
        } else if (QChar::isLower(c) || QChar::isTitleCase(c)) {
            lower_seen = true;
        }
        first = false;
    });
    const bool all_upper = upper_seen && !lower_seen;
    return !digit_seen && !all_upper && !upper_after_first;
}

std::vector<BlockWord> block_words(const QString& text) {
    static const QRegularExpression word_re(WORD_RE);
    std::vector<BlockWord> words;
    for (auto it = word_re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QStringView run = match.capturedView();
        const QStringView word = strip_apostrophes(run);
        if (word.isEmpty() || !checkable(word))
            continue;
        const qsizetype offset = word.data() - run.data();
        words.push_back({match.capturedStart() + offset, word.toString()});
    }
    return words;
}

std::optional<QString> misspelled_key(const SpellChecker& checker, QStringView selected) {
    const QStringView word = strip_apostrophes(selected);
    if (word.isEmpty() || !checkable(word))
        return std::nullopt;
    const QString key = word.toString().toLower();
    if (!checker.unknown({key}).contains(key))
        return std::nullopt;
    return key;
}

QStringList suggestions_for(const SpellChecker& checker, QStringView selected) {
    const QStringView word = strip_apostrophes(selected);
    const qsizetype length = code_point_count(word);
    if (length < MIN_SUGGESTED_WORD_LENGTH || length > MAX_SUGGESTED_WORD_LENGTH ||
        !checkable(word))
        return {};
    const QString key = word.toString().toLower();
    if (!checker.unknown({key}).contains(key))
        return {};

    const std::optional<QString> best = checker.correction(key);
    QSet<QString> others = checker.candidates(key);
    others.remove(key);
    QStringList ordered;
    if (best && !best->isEmpty() && *best != key)
        ordered.append(*best);
    QStringList rest;
    for (const QString& candidate : std::as_const(others)) {
        if (!candidate.isEmpty() && candidate != best)
            rest.append(candidate);
    }
    std::sort(rest.begin(), rest.end(), code_point_less);
    ordered += rest;

    // Capitalising can make two entries equal, or one equal to the word
    // itself; drop those so no entry appears twice and the word is never
    // offered as its own replacement.
    const bool capitalise = QChar::isUpper(code_points(word).front());
    QStringList list;
    for (const QString& entry : std::as_const(ordered)) {
        const QString shown = capitalise ? capitalized(entry) : entry;
        if (shown == word || list.contains(shown))
            continue;
        list.append(shown);
        if (list.size() == MAX_SUGGESTIONS)
            break;
    }
    return list;
}

} // namespace spellcheck
