// The AI-writing signal analysis: six measures of a text and their score.
#include "text_tools/measures.h"
#include "text_tools/text_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace text_tools {

// The bullets below are written as themselves.
static_assert(std::string_view("•").size() == 3, "this file must be compiled as UTF-8");

namespace {

using internal::ascii_lower;
using internal::code_point_at;
using internal::code_point_before;
using internal::is_ascii_letter;
using internal::is_decimal_digit;
using internal::is_whitespace;
using internal::is_word_char;
using internal::npos;

// ---------------------------------------------------------------------------
// Character classes and scanning.

bool is_sentence_end(char32_t c) {
    return c == '.' || c == '!' || c == '?';
}

// The hyphen and asterisk share this test with U+2022 and U+00B7. The longer dashes are left to
// is_dash, so a line opening with an em dash is no list item.
bool is_bullet(char32_t c) {
    return c == '-' || c == '*' || c == 0x2022 || c == 0x00B7;
}

// Matches U+2013, U+2014 and U+2015 but not the ASCII hyphen, so "well-known" adds nothing to the
// dash count.
bool is_dash(char32_t c) {
    return c == 0x2013 || c == 0x2014 || c == 0x2015;
}

// Returns i itself when the run is empty, which callers detect by comparing the result with their
// start. The result never passes text.size() as long as i does not.
template <typename Predicate>
std::size_t skip_while(std::u32string_view text, std::size_t i, Predicate predicate) {
    while (i < text.size() && predicate(text[i]))
        ++i;
    return i;
}

std::size_t skip_whitespace(std::u32string_view text, std::size_t i) {
    return skip_while(text, i, is_whitespace);
}

std::size_t skip_letters(std::u32string_view text, std::size_t i) {
    return skip_while(text, i, is_ascii_letter);
}

// True when an ASCII letter at i starts a word (\b before it).
bool starts_word(std::u32string_view text, std::size_t i) {
    // Reads text[i] without a bounds check, so i must be below text.size(); the loop in
    // count_word_matches guarantees that.
    return is_ascii_letter(text[i]) && (i == 0 || !is_word_char(text[i - 1]));
}

bool ends_word(std::u32string_view text, std::size_t i) {
    return i == text.size() || !is_word_char(text[i]);
}

// Whether text[i...] begins with the lower-case ASCII `word` in any ASCII case.
bool matches_ascii_nocase(std::u32string_view text, std::size_t i, std::string_view word) {
    // Needs i <= text.size(), because the unsigned subtraction would wrap otherwise. Once this
    // length test passes, the loop below stays in range.
    if (text.size() - i < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (ascii_lower(text[i + k]) != static_cast<char32_t>(word[k]))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The single measures.

constexpr std::array<std::string_view, 7> CONTRACTION_ENDINGS{"t", "s", "re", "ve", "ll", "d", "m"};

// The end of a contraction ending (t, s, re, ...) that starts at i and is
// followed by a word boundary, or npos.
std::size_t contraction_ending_end(std::u32string_view text, std::size_t i) {
    // The order of the endings does not matter: none is a prefix of another, so at most one can
    // match at i.
    for (const std::string_view ending : CONTRACTION_ENDINGS) {
        if (matches_ascii_nocase(text, i, ending) && ends_word(text, i + ending.size()))
            return i + ending.size();
    }
    return npos;
}

// The end of a triad "a, b, and c" whose first word starts at i, or npos.
std::size_t triad_end(std::u32string_view text, std::size_t i) {
    // An item is one run of ASCII letters with a comma directly after it; the result is the
    // position past that comma.
    const auto item_then_comma = [&](std::size_t at) -> std::size_t {
        const std::size_t end = skip_letters(text, at);
        if (end == at || end == text.size() || text[end] != ',')
            return npos;
        return end + 1;
    };
    const auto whitespace_run = [&](std::size_t at) -> std::size_t {
        const std::size_t end = skip_whitespace(text, at);
        return end > at ? end : npos;
    };
    // For "fast, cheap, and good" from 0, the position moves to 5 past the first comma, 6 at
    // "cheap", 12 past the second comma, 13 at "and", 17 at "good", and the result is 21. Without
    // the comma before "and" there is no match.
    std::size_t at = item_then_comma(i);
    if (at != npos)
        at = whitespace_run(at);
    if (at != npos)
        at = item_then_comma(at);
    if (at != npos)
        at = whitespace_run(at);
    if (at == npos || !matches_ascii_nocase(text, at, "and"))
        return npos;
    // Whitespace is required right after the three letters of "and", so a word such as "andes" in
    // this place ends the attempt.
    at = whitespace_run(at + 3);
    if (at == npos)
        return npos;
    const std::size_t end = skip_letters(text, at);
    return end > at && ends_word(text, end) ? end : npos;
}

// The end of a contraction "word'ending" whose word starts at i, or npos.
std::size_t contraction_end(std::u32string_view text, std::size_t i) {
    const std::size_t letters_end = skip_letters(text, i);
    if (letters_end == text.size() || text[letters_end] != '\'')
        return npos;
    // The ending "s" also accepts possessives, so "dog's" counts just as "it's" does.
    return contraction_ending_end(text, letters_end + 1);
}

// Counts the non-overlapping matches that start where a word of ASCII
// letters starts; match_end gives a match's end or npos. A failed try skips
// only that word, since no match starts inside it but the next may start at
// the word after.
template <typename MatchEnd> int count_word_matches(std::u32string_view text, MatchEnd match_end) {
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!starts_word(text, i)) {
            ++i;
            continue;
        }
        const std::size_t end = match_end(text, i);
        if (end != npos) {
            ++count;
            // Scanning resumes after the whole match, so the last item of one triad cannot also be
            // the first item of the next.
            i = end;
        } else {
            // starts_word has confirmed a letter at i, so this moves forward by at least one
            // character and the loop cannot stall.
            i = skip_letters(text, i);
        }
    }
    return count;
}

// The end of a list marker whose bullet or number starts at i, or npos.
std::size_t marker_end(std::u32string_view text, std::size_t i) {
    // The caller passes text.size() when only whitespace was left on its way here, so the bound is
    // tested before text[i] is read.
    if (i >= text.size())
        return npos;
    std::size_t at = i;
    if (is_bullet(text[at])) {
        ++at;
    } else {
        at = skip_while(text, at, is_decimal_digit);
        if (at == i || at == text.size() || (text[at] != '.' && text[at] != ')'))
            return npos;
        ++at;
    }
    // Whitespace must follow the marker, which keeps "-5" and "3.5" from counting as list items.
    // For "12) x" from 0, the digits end at 2, the bracket moves to 3, and the result is 4.
    const std::size_t end = skip_whitespace(text, at);
    return end > at ? end : npos;
}

// The first line start (just after a line feed) at or after i, or npos.
std::size_t next_line_start(std::u32string_view text, std::size_t i) {
    // When the text ends in a line feed the result equals text.size(), a valid but empty last line
    // that callers must accept.
    const std::size_t feed = text.find(U'\n', i);
    return feed == npos ? npos : feed + 1;
}

// ---------------------------------------------------------------------------
// The scoring.

constexpr std::array<std::string_view, 65> AI_PHRASES{
    "delve",
    "delving",
    "tapestry",
    "seamlessly",
    "meticulously",
    "myriad",
    "plethora",
    "underscore",
    "multifaceted",
    "unleash",
    "unveil",
    "nuanced",
    "pivotal",
    "commendable",
    "noteworthy",
    "intricate",
    "realm",
    "landscape",
    "testament",
    "it is important to note",
    "it's important to note",
    "it's worth noting",
    "it is worth noting",
    "that being said",
    "when it comes to",
    "first and foremost",
    "at the end of the day",
    "in today's fast-paced",
    "in an era of",
    "in the realm of",
    "on the other hand",
    "more than just",
    "plays a crucial role",
    "plays a vital role",
    "plays a significant role",
    "a wide range of",
    "a wide array of",
    "various factors",
    "it is essential to",
    "it is crucial to",
    "there are several",
    "ever-evolving",
    "ever-changing",
    "game-changer",
    "game changer",
    "testament to",
    "paving the way",
    "look no further",
    "beacon of",
    "elevate your",
    "unlock the full potential",
    "unlock the power",
    "embark on a journey",
    "navigating the complexities",
    "navigating the",
    "holistic approach",
    "at its core",
    "let's dive in",
    "dive deeper",
    "rich tapestry",
    "treasure trove",
    "in conclusion,",
    "in summary,",
    "to sum up",
    "ultimately,",
};

// The phrases by their first byte, each with its second byte for a quick
// test before the full comparison; built by the compiler.
struct PhraseEntry {
    // Index into AI_PHRASES. Eight bits are enough for 65 phrases; a list longer than 256 would
    // need a wider type here, and begin would need one too.
    std::uint8_t phrase;
    char second;
};

struct PhraseIndex {
    std::array<PhraseEntry, AI_PHRASES.size()> entries{}; // by first byte, then in list order
    std::array<std::uint8_t, 257> begin{}; // the entries of byte b: begin[b] to begin[b + 1]

    std::span<const PhraseEntry> starting_with(char first) const {
        // Going through unsigned char keeps bytes of 0x80 and above, which occur in UTF-8 text,
        // from becoming negative indexes where char is signed.
        const auto byte = static_cast<unsigned char>(first);
        return std::span(entries).subspan(begin[byte], begin[byte + 1] - begin[byte]);
    }
};

// Groups the phrases by walking the byte values in ascending order and appending the matches for
// each. Four phrases start with 'a' and one with 'b', so begin['a'] is 0, begin['b'] is 4 and
// begin['c'] is 5. A byte that starts no phrase gets equal bounds and thus an empty span.
constexpr PhraseIndex make_phrase_index() {
    PhraseIndex index;
    std::uint8_t next = 0;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        index.begin[byte] = next;
        for (std::size_t k = 0; k < AI_PHRASES.size(); ++k) {
            if (static_cast<unsigned char>(AI_PHRASES[k][0]) == byte)
                index.entries[next++] = {static_cast<std::uint8_t>(k), AI_PHRASES[k][1]};
        }
    }
    // Closes the range of byte 255, so starting_with can read begin[byte + 1] for any byte.
    index.begin[256] = next;
    return index;
}

constexpr PhraseIndex PHRASE_INDEX = make_phrase_index();

constexpr std::array<std::string_view, 9> ENUMERATORS{
    "firstly",  "secondly",    "thirdly",      "fourthly",     "lastly",
    "moreover", "furthermore", "additionally", "consequently",
};

// The cap can take effect: the largest awards of the six checks are 25, 30, 10, 15, 12 and 12,
// which add up to 104.
constexpr int MAX_SCORE = 100;
// Both level limits are inclusive. Heavy dashes and uniform sentences give 25 + 15 = 40, which is
// moderate; a further 6 for some triads makes 46, which is high.
constexpr int HIGH_FROM = 45;
constexpr int MODERATE_FROM = 20;

// Collects the results of the checks. Each check adds at most one signal, so the signals stand in
// the order in which analyze_ai_signals runs the checks.
struct Tally {
    int score = 0;
    std::vector<std::string> signals;

    void add(int points, std::string signal) {
        score += points;
        signals.push_back(std::move(signal));
    }
};

void check_dashes(std::u32string_view stripped, Tally& tally) {
    const int dash_count = internal::count_dashes(stripped);
    // Dashes per 1000 code points, so long and short texts compare alike: 2 in 1000 earn 12 points
    // and 4 in 1000 earn 25. The text must not be empty, since its size is the divisor.
    const double dash_rate =
        static_cast<double>(dash_count) / static_cast<double>(stripped.size()) * 1000.0;
    const std::string count = std::to_string(dash_count);
    if (dash_rate > 3.0)
        tally.add(25, "Heavy em-dash use (" + count + " dashes)");
    else if (dash_rate > 1.2)
        tally.add(12, "Frequent em-dash use (" + count + " dashes)");
}

void check_wording(std::string_view lowered, Tally& tally) {
    const internal::PhraseHits hits = internal::find_phrases(lowered);
    if (hits.found.empty())
        return;
    std::string shown;
    // Quotes at most the first four phrases, in the order of AI_PHRASES rather than of the text;
    // the rest are only given as a number.
    for (std::size_t k = 0; k < hits.found.size() && k < 4; ++k) {
        if (k > 0)
            shown += ", ";
        shown += '"';
        shown += hits.found[k];
        shown += '"';
    }
    if (hits.found.size() > 4)
        shown += " and " + std::to_string(hits.found.size() - 4) + " more";
    // Points depend on distinct phrases, not on repetitions: one gives 10, two give 20, three or
    // more give 30. Phrases contained in each other count separately, so a single "rich tapestry"
    // also finds "tapestry" and earns 20.
    const int points = std::min(10 * static_cast<int>(hits.found.size()), 30);
    tally.add(points, "AI-associated wording: " + shown + " (" + std::to_string(hits.occurrences) +
                          " occurrence(s))");
}

void check_contractions(std::u32string_view stripped, int words, Tally& tally) {
    // A short text may lack contractions by chance, so the rate is judged only from 120 words on.
    // This also keeps zero out of the division below.
    if (words < 120)
        return;
    const int contractions = internal::count_contractions(stripped);
    // Contractions per 100 words. With 300 words, one contraction gives 0.33 and raises the
    // signal, while two give 0.67 and do not.
    if (static_cast<double>(contractions) / static_cast<double>(words) * 100.0 < 0.5)
        tally.add(10, "Almost no contractions (stiff, formal tone)");
}

void check_uniformity(std::u32string_view stripped, Tally& tally) {
    const std::vector<int> lengths = internal::sentence_lengths(stripped);
    // The spread of fewer than six sentences says little, and the return also keeps the mean from
    // being computed over an empty list.
    if (lengths.size() < 6)
        return;
    const double count = static_cast<double>(lengths.size());
    double sum = 0.0;
    for (const int length : lengths)
        sum += length;
    const double mean = sum / count;
    double squares = 0.0;
    for (const int length : lengths)
        squares += (length - mean) * (length - mean);
    const double variance = squares / count;
    // Compares the standard deviation relative to the mean, so long and short styles are judged
    // alike. Lengths 10, 12, 11, 9, 10, 8 have mean 10 and deviation about 1.29, giving 0.13 and
    // the signal. The mean is at least 3, because sentence_lengths drops shorter sentences.
    if (std::sqrt(variance) / mean < 0.35)
        tally.add(15, "Unusually uniform sentence lengths");
}

void check_triads(std::u32string_view stripped, Tally& tally) {
    const int triads = internal::count_triads(stripped);
    if (triads >= 3)
        tally.add(12, "Frequent rule-of-three lists (" + std::to_string(triads) + " triads)");
    else if (triads == 2)
        tally.add(6, "Some rule-of-three phrasing");
}

void check_lists(std::string_view lowered, std::u32string_view text, Tally& tally) {
    // Both kinds of evidence are pooled, so two enumerators and two bullets reach the upper limit
    // of 4 together.
    const int list_signal =
        internal::count_enumerators(lowered) + internal::count_list_markers(text);
    if (list_signal >= 4)
        tally.add(12, "Heavily list-structured (enumerators / bullets)");
    else if (list_signal >= 2)
        tally.add(6, "Somewhat list-structured");
}

AiSignalReport status_only(AiStatus status) {
    AiSignalReport report;
    report.status = status;
    return report;
}

} // namespace

namespace internal {

int count_words(std::u32string_view text) {
    // Apostrophes belong to the word, so "don't" counts once. Digits do not: "2024" counts as no
    // word and "3D" as one.
    const auto is_word_part = [](char32_t c) { return is_ascii_letter(c) || c == '\''; };
    int count = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (is_word_part(text[i])) {
            ++count;
            i = skip_while(text, i, is_word_part);
        } else {
            ++i;
        }
    }
    return count;
}

int count_dashes(std::u32string_view text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), is_dash));
}

int count_contractions(std::u32string_view text) {
    return count_word_matches(text, contraction_end);
}

// Measures each sentence in whitespace-separated items, not in the words of count_words. "Stop. We
// went home early. Yes" gives just {4}, as the one-item sentences are dropped.
std::vector<int> sentence_lengths(std::u32string_view text) {
    std::vector<int> lengths;
    int items = 0;
    const auto close_sentence = [&] {
        // Fragments of one or two items, such as "Yes." or a list number "1.", are left out of the
        // statistics, but the counter is still reset so that they do not run into the next
        // sentence.
        if (items >= 3)
            lengths.push_back(items);
        items = 0;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_whitespace(text[i])) {
            // A sentence ends only where whitespace directly follows the stop, so "3.5" does not
            // split one. The test must come before i moves past the whitespace.
            const bool after_stop = i > 0 && is_sentence_end(text[i - 1]);
            i = skip_whitespace(text, i);
            if (after_stop)
                close_sentence();
        } else {
            ++items;
            i = skip_while(text, i, [](char32_t c) { return !is_whitespace(c); });
        }
    }
    // The last sentence usually has no whitespace after it and would be lost without this call.
    close_sentence();
    return lengths;
}

int count_triads(std::u32string_view text) {
    return count_word_matches(text, triad_end);
}

int count_list_markers(std::u32string_view text) {
    int count = 0;
    std::size_t line = 0;
    // A line start equal to text.size() is let through; marker_end then returns npos and the next
    // search ends the loop.
    while (line != npos && line <= text.size()) {
        const std::size_t marker = skip_whitespace(text, line);
        const std::size_t end = marker_end(text, marker);
        if (end == npos) {
            // Every line start up to `marker` lies in the same whitespace run
            // and fails the same way.
            line = next_line_start(text, marker);
            continue;
        }
        ++count;
        // The whitespace after a marker may include the line feed, and then end is already a line
        // start. In "-\n- a" the first marker ends at 2, where the second begins; searching onward
        // from there would skip it.
        line = text[end - 1] == U'\n' ? end : next_line_start(text, end);
    }
    return count;
}

PhraseHits find_phrases(std::string_view lowered) {
    // One pass over the text instead of one search per phrase; each phrase
    // still counts its own matches left to right without overlap.
    std::array<std::size_t, AI_PHRASES.size()> counts{};
    // For each phrase, the first position where it may match again. Keeping this per phrase lets
    // different phrases overlap while one phrase never overlaps itself.
    std::array<std::size_t, AI_PHRASES.size()> free_from{};
    for (std::size_t at = 0; at < lowered.size(); ++at) {
        // The last byte has no successor; the zero stands in for it and equals no phrase's second
        // byte, so nothing is read past the end.
        const char second = at + 1 < lowered.size() ? lowered[at + 1] : '\0';
        for (const PhraseEntry entry : PHRASE_INDEX.starting_with(lowered[at])) {
            const std::size_t k = entry.phrase;
            if (entry.second == second && at >= free_from[k] &&
                lowered.substr(at).starts_with(AI_PHRASES[k])) {
                ++counts[k];
                free_from[k] = at + AI_PHRASES[k].size();
            }
        }
    }
    PhraseHits hits;
    // Walking the list rather than the text puts each found phrase into the result once, in list
    // order, however often it occurred.
    for (std::size_t k = 0; k < AI_PHRASES.size(); ++k) {
        if (counts[k] > 0) {
            hits.found.push_back(AI_PHRASES[k]);
            hits.occurrences += static_cast<int>(counts[k]);
        }
    }
    return hits;
}

int count_enumerators(std::string_view lowered) {
    int count = 0;
    for (const std::string_view word : ENUMERATORS) {
        for (std::size_t at = lowered.find(word); at != npos; at = lowered.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            // Enumerators must be whole words, whereas phrases also match inside longer words, as
            // "delve" does in "delved". The neighbours are decoded as whole code points because a
            // single byte of a multi-byte UTF-8 character would not tell whether it is a word
            // character.
            const bool starts = at == 0 || !is_word_char(code_point_before(lowered, at));
            const bool ends = end == lowered.size() || !is_word_char(code_point_at(lowered, end));
            if (starts && ends)
                ++count;
        }
    }
    return count;
}

} // namespace internal

AiSignalReport analyze_ai_signals(std::string_view text) {
    // Must stay alive until the end of the function, because stripped is only a view and the
    // checks keep reading through it.
    const std::u32string decoded = internal::decode_utf8(text);
    const std::u32string_view stripped = internal::strip(decoded);
    if (stripped.empty())
        return status_only(AiStatus::empty);
    const int words = internal::count_words(stripped);
    // Both minimums must be met, with the length measured in code points rather than bytes. The
    // early returns also ensure that check_dashes never divides by zero.
    if (stripped.size() < static_cast<std::size_t>(MIN_CHARS) || words < MIN_WORDS)
        return status_only(AiStatus::too_short);

    // The phrase and enumerator searches work on this lower-cased byte string, while the other
    // measures read the decoded code points.
    const std::string lowered = internal::lower_case(stripped);
    Tally tally;
    check_dashes(stripped, tally);
    check_wording(lowered, tally);
    check_contractions(stripped, words, tally);
    check_uniformity(stripped, tally);
    check_triads(stripped, tally);
    // List markers are counted in the text before stripping, so a marker at the very end keeps the
    // whitespace that marker_end demands after it.
    check_lists(lowered, decoded, tally);

    // The level is derived from the capped score, so the two reported values agree.
    const int score = std::min(tally.score, MAX_SCORE);
    const AiLevel level = score >= HIGH_FROM       ? AiLevel::high
                          : score >= MODERATE_FROM ? AiLevel::moderate
                                                   : AiLevel::low;
    return {.status = AiStatus::ok,
            .score = score,
            .level = level,
            .signals = std::move(tally.signals)};
}

} // namespace text_tools
