// UTF-8 decoding and validation, and the character classes that need ICU.
#include "text_tools/measures.h"
#include "text_tools/text_tools.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace text_tools {

namespace internal {

namespace {

// All decoding here rests on sequence_at, which checks one sequence and reports length 0 for a bad
// one. next_code_point turns that into a replacement character and a step of one byte, while
// first_invalid_utf8 stops there and returns the offset. The character classes and lower_case work
// on decoded code points and answer ASCII themselves before turning to ICU.
constexpr char32_t REPLACEMENT = 0xFFFD;

} // namespace

// Needs i < text.size(), as the lead byte is read unchecked. The lead byte sets the length and the
// first bits, and each later byte adds six: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
Sequence sequence_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    // Bounds for the second byte only; later bytes may be anything from 0x80 to 0xBF. Narrowing
    // them rejects bad values before decoding: E0 80 is refused because three-byte code points
    // start at E0 A0 80, which is U+0800.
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
    // Length is still 0 for a stray continuation byte, for C0 and C1, which could only start
    // overlong forms, and for F5 and above. The second test catches a sequence cut off by the end
    // of the text.
    if (length == 0 || text.size() - i < length)
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return {};
        code = (code << 6) | (b & 0x3F);
    }
    return {code, length};
}

char32_t next_code_point(std::string_view text, std::size_t& i) {
    const Sequence sequence = sequence_at(text, i);
    if (sequence.length == 0) {
        // One byte at a time, so loops always advance and a good character after a bad byte is not
        // swallowed: E2 82 41 gives U+FFFD twice, then 'A'.
        ++i;
        return REPLACEMENT;
    }
    i += sequence.length;
    return sequence.code;
}

char32_t code_point_at(std::string_view text, std::size_t i) {
    return next_code_point(text, i);
}

// Needs i > 0. Goes back at most four bytes, the longest sequence, to find the lead byte.
char32_t code_point_before(std::string_view text, std::size_t i) {
    std::size_t start = i - 1;
    while (start > 0 && i - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return next_code_point(text, start);
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    // The byte count is an upper bound, as each code point takes at least one byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        out += next_code_point(text, i);
    return out;
}

bool is_word_char_beyond_ascii(char32_t c) {
    // Takes in every number category, so a superscript two counts here but not in
    // is_decimal_digit.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool is_letter(char32_t c) {
    if (c < 0x80)
        return is_ascii_letter(c);
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool is_decimal_digit(char32_t c) {
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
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
        // The root locale keeps the result independent of the user's language; Turkish rules would
        // turn "I" into a dotless i.
        unicode.toLower(icu::Locale::getRoot());
        unicode.toUTF8String(out);
    }
    return out;
}

} // namespace internal

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = internal::sequence_at(bytes, i).length;
        // A sequence cut off at the end is reported where it starts, not at the end of the text.
        if (length == 0)
            return i;
        i += length;
    }
    return std::nullopt;
}

} // namespace text_tools
