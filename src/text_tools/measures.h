// What the module's files share, and the measures behind analyze_ai_signals,
// reachable by the tests one by one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace text_tools::internal {

// ---------------------------------------------------------------------------
// UTF-8 and the character classes of the analysis (text_tools_utf8.cpp).

inline constexpr std::size_t npos = std::string_view::npos;

// The code point of the valid UTF-8 sequence at text[i] and its length in
// bytes; length 0 when no valid sequence starts there.
struct Sequence {
    char32_t code = 0;
    std::size_t length = 0;
};
Sequence sequence_at(std::string_view text, std::size_t i);

// Decodes the sequence at text[i] and moves i past it; a bad byte is U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i);
char32_t code_point_at(std::string_view text, std::size_t i);
char32_t code_point_before(std::string_view text, std::size_t i);

// Code points of a UTF-8 text; each byte of an invalid sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);

// The small classes are inline: the measures test them once a code point.
inline bool is_ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char32_t ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

inline bool is_whitespace(char32_t c) {
    if (c > 0x20 && c < 0x85)
        return false; // the common case, printable ASCII
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// A letter, a number or the underscore: what \b looks at.
bool is_word_char_beyond_ascii(char32_t c);
inline bool is_word_char(char32_t c) {
    if (c < 0x80)
        return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
    return is_word_char_beyond_ascii(c);
}

// A Unicode letter (category L).
bool is_letter(char32_t c);

// A Unicode decimal digit (category Nd): what \d matches.
bool is_decimal_digit(char32_t c);

std::u32string_view strip(std::u32string_view text);

// The Unicode default lower-case mapping, as UTF-8.
std::string lower_case(std::u32string_view text);

// ---------------------------------------------------------------------------
// The measures (text_tools_ai_signals.cpp).

int count_words(std::u32string_view text);
int count_dashes(std::u32string_view text);
int count_contractions(std::u32string_view text);
// Item counts of the sentences that have at least three items, in order.
std::vector<int> sentence_lengths(std::u32string_view text);
int count_triads(std::u32string_view text);
int count_list_markers(std::u32string_view text);

struct PhraseHits {
    std::vector<std::string_view> found; // in list order
    int occurrences = 0;
};
PhraseHits find_phrases(std::string_view lowered);
int count_enumerators(std::string_view lowered);

} // namespace text_tools::internal
