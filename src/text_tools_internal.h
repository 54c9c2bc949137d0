// The measures behind analyze_ai_signals, reachable by the tests one by one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text_tools::internal {

// Code points of a UTF-8 text; each byte of an invalid sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);

bool is_whitespace(char32_t c);
bool is_word_char(char32_t c);

std::u32string_view strip(std::u32string_view text);

// The Unicode default lower-case mapping, as UTF-8.
std::string lower_case(std::u32string_view text);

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
