#include "text_tools.h"

#include "text_tools_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace text_tools {

// The dashes, quotes and bullets below are written as themselves.
static_assert(std::string_view("—").size() == 3, "this file must be compiled as UTF-8");

namespace {

constexpr std::size_t npos = std::string_view::npos;

// ---------------------------------------------------------------------------
// Em-dash removal works on the bytes: blanks are ASCII and each dash is one
// fixed three-byte sequence, so nothing needs decoding.

constexpr std::string_view EM_DASH = "—";
constexpr std::string_view HORIZONTAL_BAR = "―";
constexpr std::string_view EN_DASH = "–";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_tidy_punctuation(char c) {
    return std::string_view(",.;:!?").find(c) != npos;
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
    while (i < text.size() && is_blank(text[i]))
        ++i;
    return i;
}

// The end of the dash match that begins at `start`, where the blanks from
// `start` run up to `dash`; npos when there is none.
std::size_t dash_match_end(std::string_view text, std::size_t start, std::size_t dash) {
    const std::string_view rest = text.substr(dash);
    if (rest.starts_with(EM_DASH) || rest.starts_with(HORIZONTAL_BAR))
        return skip_blanks(text, dash + EM_DASH.size());
    if (dash > start && rest.starts_with(EN_DASH)) {
        const std::size_t after = dash + EN_DASH.size();
        const std::size_t end = skip_blanks(text, after);
        if (end > after)
            return end;
    }
    return npos;
}

// Each dash match becomes one space; returns the number of matches.
int replace_dashes(std::string_view text, std::string& out) {
    int count = 0;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // i is at a non-blank or at the start of a run of blanks, so a match
        // starting here starts as far left as it can.
        const std::size_t dash = skip_blanks(text, i);
        if (dash == text.size())
            break;
        const std::size_t end = dash_match_end(text, i, dash);
        if (end == npos) {
            i = dash + 1;
            continue;
        }
        out.append(text.substr(copied, i - copied));
        out += ' ';
        copied = end;
        i = end;
        ++count;
    }
    out.append(text.substr(copied));
    return count;
}

// Runs of two or more blanks become one space, then blanks in front of
// , . ; : ! ? go. Both steps only ever see whole runs, so one pass serves.
std::string tidy_spacing(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_blank(text[i])) {
            out += text[i++];
            continue;
        }
        const std::size_t end = skip_blanks(text, i);
        const bool before_punctuation = end < text.size() && is_tidy_punctuation(text[end]);
        if (!before_punctuation)
            out += end - i >= 2 ? ' ' : text[i];
        i = end;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Character classes of the analysis.

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char32_t ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool is_decimal_digit(char32_t c) {
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool is_sentence_end(char32_t c) {
    return c == '.' || c == '!' || c == '?';
}

bool is_bullet(char32_t c) {
    return c == '-' || c == '*' || c == 0x2022 || c == 0x00B7;
}

bool is_dash(char32_t c) {
    return c == 0x2013 || c == 0x2014 || c == 0x2015;
}

template <typename Predicate>
std::size_t skip_while(std::u32string_view text, std::size_t i, Predicate predicate) {
    while (i < text.size() && predicate(text[i]))
        ++i;
    return i;
}

std::size_t skip_whitespace(std::u32string_view text, std::size_t i) {
    return skip_while(text, i, internal::is_whitespace);
}

std::size_t skip_letters(std::u32string_view text, std::size_t i) {
    return skip_while(text, i, is_ascii_letter);
}

// True when an ASCII letter at i starts a word (\b before it).
bool starts_word(std::u32string_view text, std::size_t i) {
    return is_ascii_letter(text[i]) && (i == 0 || !internal::is_word_char(text[i - 1]));
}

bool ends_word(std::u32string_view text, std::size_t i) {
    return i == text.size() || !internal::is_word_char(text[i]);
}

// Whether text[i...] begins with the lower-case ASCII `word` in any ASCII case.
bool matches_ascii_nocase(std::u32string_view text, std::size_t i, std::string_view word) {
    if (text.size() - i < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (ascii_lower(text[i + k]) != static_cast<char32_t>(word[k]))
            return false;
    }
    return true;
}

// Decodes the sequence at text[i] and moves i past it; a bad byte is U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t code = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        lo = lead == 0xE0 ? 0xA0 : lo; // overlong
        hi = lead == 0xED ? 0x9F : hi; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        lo = lead == 0xF0 ? 0x90 : lo; // overlong
        hi = lead == 0xF4 ? 0x8F : hi; // beyond U+10FFFF
    }
    if (length == 0 || text.size() - i < length) {
        ++i;
        return REPLACEMENT;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
            ++i;
            return REPLACEMENT;
        }
        code = (code << 6) | (b & 0x3F);
    }
    i += length;
    return code;
}

char32_t code_point_at(std::string_view text, std::size_t i) {
    return next_code_point(text, i);
}

char32_t code_point_before(std::string_view text, std::size_t i) {
    std::size_t start = i - 1;
    while (start > 0 && i - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return next_code_point(text, start);
}

// ---------------------------------------------------------------------------
// The single measures.

// The end of a contraction ending (t, s, re, ...) that starts at i and is
// followed by a word boundary, or npos.
std::size_t contraction_ending_end(std::u32string_view text, std::size_t i) {
    static constexpr std::array<std::string_view, 7> ENDINGS{"t", "s", "re", "ve", "ll", "d", "m"};
    for (const std::string_view ending : ENDINGS) {
        if (matches_ascii_nocase(text, i, ending) && ends_word(text, i + ending.size()))
            return i + ending.size();
    }
    return npos;
}

// The end of a triad "a, b, and c" whose first word starts at i, or npos.
std::size_t triad_end(std::u32string_view text, std::size_t i) {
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
    std::size_t at = item_then_comma(i);
    if (at != npos)
        at = whitespace_run(at);
    if (at != npos)
        at = item_then_comma(at);
    if (at != npos)
        at = whitespace_run(at);
    if (at == npos || !matches_ascii_nocase(text, at, "and"))
        return npos;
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
            i = end;
        } else {
            i = skip_letters(text, i);
        }
    }
    return count;
}

// The end of a list marker whose bullet or number starts at i, or npos.
std::size_t marker_end(std::u32string_view text, std::size_t i) {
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
    const std::size_t end = skip_whitespace(text, at);
    return end > at ? end : npos;
}

// The first line start (just after a line feed) at or after i, or npos.
std::size_t next_line_start(std::u32string_view text, std::size_t i) {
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

// The phrases by their first byte, with their second byte for a quick
// test before the full comparison; built once.
struct PhraseEntry {
    std::uint8_t phrase;
    char second;
};
using PhraseIndex = std::array<std::vector<PhraseEntry>, 256>;

const PhraseIndex& phrase_index() {
    static const PhraseIndex index = [] {
        PhraseIndex built;
        for (std::size_t k = 0; k < AI_PHRASES.size(); ++k)
            built[static_cast<unsigned char>(AI_PHRASES[k][0])].push_back(
                {static_cast<std::uint8_t>(k), AI_PHRASES[k][1]});
        return built;
    }();
    return index;
}

constexpr std::array<std::string_view, 9> ENUMERATORS{
    "firstly",  "secondly",    "thirdly",      "fourthly",     "lastly",
    "moreover", "furthermore", "additionally", "consequently",
};

constexpr int MAX_SCORE = 100;
constexpr int HIGH_FROM = 45;
constexpr int MODERATE_FROM = 20;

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
    for (std::size_t k = 0; k < hits.found.size() && k < 4; ++k) {
        if (k > 0)
            shown += ", ";
        shown += '"';
        shown += hits.found[k];
        shown += '"';
    }
    if (hits.found.size() > 4)
        shown += " and " + std::to_string(hits.found.size() - 4) + " more";
    const int points = std::min(10 * static_cast<int>(hits.found.size()), 30);
    tally.add(points, "AI-associated wording: " + shown + " (" + std::to_string(hits.occurrences) +
                          " occurrence(s))");
}

void check_contractions(std::u32string_view stripped, int words, Tally& tally) {
    if (words < 120)
        return;
    const int contractions = internal::count_contractions(stripped);
    if (static_cast<double>(contractions) / static_cast<double>(words) * 100.0 < 0.5)
        tally.add(10, "Almost no contractions (stiff, formal tone)");
}

void check_uniformity(std::u32string_view stripped, Tally& tally) {
    const std::vector<int> lengths = internal::sentence_lengths(stripped);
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

std::string_view level_text(AiLevel level) {
    switch (level) {
    case AiLevel::low:
        return "LOW — few or no AI-style signals found.";
    case AiLevel::moderate:
        return "MODERATE — some AI-style signals present.";
    case AiLevel::high:
        return "HIGH — several strong AI-style signals present.";
    }
    return {};
}

// ---------------------------------------------------------------------------
// The tips page.

constexpr std::array<std::string_view, 3> VOCABULARY_TIPS{
    "Overused “elevated” words: delve, tapestry, testament, realm, landscape, beacon, nuanced, "
    "multifaceted, underscore, pivotal.",
    "Stock phrases: “It's important to note,” “In today's fast-paced world,” “That being said,” "
    "“When it comes to.”",
    "Hedging filler: “plays a crucial role,” “a wide range of,” “various factors.”",
};

constexpr std::array<std::string_view, 4> STRUCTURE_TIPS{
    "Uniform rhythm: sentences of very similar length. Human writing is burstier, a long "
    "sentence, then a short one.",
    "List obsession: everything in tidy bullets or “Firstly / Secondly / Finally,” even when "
    "prose would be natural.",
    "The summary reflex: an “In conclusion” paragraph restating what was just said.",
    "Rule of three everywhere: “clear, concise, and compelling” triads used compulsively.",
};

constexpr std::array<std::string_view, 3> PUNCTUATION_TIPS{
    "Heavy em-dash use (the reason the Remove Em Dashes button exists).",
    "Curly quotes/apostrophes where straight ones would be expected.",
    "Bold keywords sprinkled through paragraphs.",
};

constexpr std::array<std::string_view, 4> TONE_TIPS{
    "Relentlessly neutral and balanced; reluctant to take a stance.",
    "Over-explaining the obvious; little assumed shared knowledge.",
    "Few contractions, no slang, no typos, no personality.",
    "Vague specifics: confident claims with no concrete names, numbers, or dates.",
};

constexpr std::array<std::string_view, 2> CAVEAT_TIPS{
    "None of these is proof. Good human writers use em dashes and the rule of three; careful "
    "prompting erases most tells.",
    "The honest read is cumulative: one or two signs mean nothing, but a dozen stacking up "
    "together is a strong hint.",
};

} // namespace

// ---------------------------------------------------------------------------

namespace internal {

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        out += next_code_point(text, i);
    return out;
}

bool is_whitespace(char32_t c) {
    if (c > 0x20 && c < 0x85)
        return false; // the common case, printable ASCII
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_word_char(char32_t c) {
    if (c < 0x80)
        return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::u32string_view strip(std::u32string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_whitespace(text[begin]))
        ++begin;
    while (end > begin && is_whitespace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string lower_case(std::u32string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; })) {
        std::string out(text.size(), '\0');
        std::transform(text.begin(), text.end(), out.begin(),
                       [](char32_t c) { return static_cast<char>(ascii_lower(c)); });
        return out;
    }
    // ICU strings are indexed by int32_t; pieces of a million code points keep
    // far below that. A cut can only change a Greek final sigma, which no
    // phrase or word boundary depends on.
    constexpr std::size_t PIECE = std::size_t{1} << 20;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); at += PIECE) {
        const std::u32string_view piece = text.substr(at, PIECE);
        icu::UnicodeString unicode = icu::UnicodeString::fromUTF32(
            reinterpret_cast<const UChar32*>(piece.data()), static_cast<int32_t>(piece.size()));
        unicode.toLower(icu::Locale::getRoot());
        unicode.toUTF8String(out);
    }
    return out;
}

int count_words(std::u32string_view text) {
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

std::vector<int> sentence_lengths(std::u32string_view text) {
    std::vector<int> lengths;
    int items = 0;
    const auto close_sentence = [&] {
        if (items >= 3)
            lengths.push_back(items);
        items = 0;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_whitespace(text[i])) {
            const bool after_stop = i > 0 && is_sentence_end(text[i - 1]);
            i = skip_whitespace(text, i);
            if (after_stop)
                close_sentence();
        } else {
            ++items;
            i = skip_while(text, i, [](char32_t c) { return !is_whitespace(c); });
        }
    }
    close_sentence();
    return lengths;
}

int count_triads(std::u32string_view text) {
    return count_word_matches(text, triad_end);
}

int count_list_markers(std::u32string_view text) {
    int count = 0;
    std::size_t line = 0;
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
        line = text[end - 1] == U'\n' ? end : next_line_start(text, end);
    }
    return count;
}

PhraseHits find_phrases(std::string_view lowered) {
    // One pass over the text instead of one search per phrase; each phrase
    // still counts its own matches left to right without overlap.
    const PhraseIndex& index = phrase_index();
    std::array<std::size_t, AI_PHRASES.size()> counts{};
    std::array<std::size_t, AI_PHRASES.size()> free_from{};
    for (std::size_t at = 0; at < lowered.size(); ++at) {
        const char second = at + 1 < lowered.size() ? lowered[at + 1] : '\0';
        for (const PhraseEntry entry : index[static_cast<unsigned char>(lowered[at])]) {
            const std::size_t k = entry.phrase;
            if (entry.second == second && at >= free_from[k] &&
                lowered.substr(at).starts_with(AI_PHRASES[k])) {
                ++counts[k];
                free_from[k] = at + AI_PHRASES[k].size();
            }
        }
    }
    PhraseHits hits;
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
            const bool starts = at == 0 || !is_word_char(code_point_before(lowered, at));
            const bool ends = end == lowered.size() || !is_word_char(code_point_at(lowered, end));
            if (starts && ends)
                ++count;
        }
    }
    return count;
}

} // namespace internal

// ---------------------------------------------------------------------------

std::pair<std::string, int> remove_em_dashes(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    const int count = replace_dashes(text, replaced);
    if (count == 0)
        return {std::string(text), 0};
    return {tidy_spacing(replaced), count};
}

AiSignalReport analyze_ai_signals(std::string_view text) {
    const std::u32string decoded = internal::decode_utf8(text);
    const std::u32string_view stripped = internal::strip(decoded);
    if (stripped.empty())
        return status_only(AiStatus::empty);
    const int words = internal::count_words(stripped);
    if (stripped.size() < static_cast<std::size_t>(MIN_CHARS) || words < MIN_WORDS)
        return status_only(AiStatus::too_short);

    const std::string lowered = internal::lower_case(stripped);
    Tally tally;
    check_dashes(stripped, tally);
    check_wording(lowered, tally);
    check_contractions(stripped, words, tally);
    check_uniformity(stripped, tally);
    check_triads(stripped, tally);
    check_lists(lowered, decoded, tally);

    const int score = std::min(tally.score, MAX_SCORE);
    const AiLevel level = score >= HIGH_FROM       ? AiLevel::high
                          : score >= MODERATE_FROM ? AiLevel::moderate
                                                   : AiLevel::low;
    return {.status = AiStatus::ok,
            .score = score,
            .level = level,
            .signals = std::move(tally.signals)};
}

std::string format_ai_report(const AiSignalReport& report) {
    switch (report.status) {
    case AiStatus::empty:
        return "There's no text in the box yet.";
    case AiStatus::too_short:
        return "Not enough text to assess: a meaningful check needs at least ~" +
               std::to_string(MIN_CHARS) + " characters (" + std::to_string(MIN_WORDS) +
               "+ words).";
    case AiStatus::ok:
        break;
    }
    std::string out = "Heuristic AI-writing check — an estimate, NOT proof.\n\n";
    out += "Estimate: ";
    out += level_text(report.level.value_or(AiLevel::low));
    out += " (score " + std::to_string(report.score.value_or(0)) + "/100)\n";
    if (!report.signals.empty()) {
        out += "\nSignals found:\n";
        for (const std::string& signal : report.signals)
            out += "  • " + signal + '\n';
    }
    out += "\nNo tool can reliably prove text was AI-generated. Treat this only as a hint.";
    return out;
}

const std::array<TipSection, 5> AI_SIGNS_TIPS{{
    {"Vocabulary tells (strongest signals)", VOCABULARY_TIPS},
    {"Structure tells", STRUCTURE_TIPS},
    {"Punctuation & formatting", PUNCTUATION_TIPS},
    {"Tone tells", TONE_TIPS},
    {"The important caveat", CAVEAT_TIPS},
}};

} // namespace text_tools
