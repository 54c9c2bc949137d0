// Joining the lines of paragraphs, with end-of-line hyphens undone where the
// dictionary knows the joined word.
#include "text_tools/measures.h"
#include "text_tools/text_tools.h"

namespace text_tools {

namespace {

using internal::code_point_before;
using internal::is_letter;

// Text passes through line by line: join_lines gathers a paragraph in one string and copies blank
// lines straight to the output. Each further line is merged by joined, which looks at both sides
// of the break to choose between a space, a kept hyphen and a dropped one. The letter helpers cut
// out the two word halves that is_word then judges as one word.
constexpr std::string_view SOFT_HYPHEN = "\u00AD";
constexpr std::string_view UNICODE_HYPHEN = "\u2010";

bool is_blank_char(char c) {
    // Counting '\r' as a blank makes CRLF text work: the carriage return goes when lines are
    // joined, and a line holding only '\r' still separates paragraphs.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed_end(std::string_view line) {
    while (!line.empty() && is_blank_char(line.back()))
        line.remove_suffix(1);
    return line;
}

std::string_view trimmed_start(std::string_view line) {
    while (!line.empty() && is_blank_char(line.front()))
        line.remove_prefix(1);
    return line;
}

bool is_blank_line(std::string_view line) {
    return trimmed_start(line).empty();
}

// The letters at the end of the text, as bytes.
std::string_view trailing_letters(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0) {
        std::size_t before = start - 1;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte, since decoding from the
        // middle of a character would give U+FFFD and end the word early.
        while (before > 0 && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80)
            --before;
        if (!is_letter(internal::code_point_at(text, before)))
            break;
        start = before;
    }
    return text.substr(start);
}

// The letters at the start of the text, as bytes.
std::string_view leading_letters(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t next = end;
        if (!is_letter(internal::next_code_point(text, next)))
            break;
        end = next;
    }
    return text.substr(0, end);
}

bool is_word_start(std::string_view text) {
    return !text.empty() && (is_letter(internal::code_point_at(text, 0)) ||
                             internal::is_decimal_digit(internal::code_point_at(text, 0)));
}

// Two lines of one paragraph as one: left without its trailing blanks,
// right without its leading ones.
std::string joined(std::string_view left, std::string_view right, const WordCheck& is_word) {
    std::string out(left);
    if (left.ends_with(SOFT_HYPHEN)) {
        out.resize(out.size() - SOFT_HYPHEN.size());
        return out + std::string(right);
    }
    const std::size_t hyphen = left.ends_with('-')              ? 1
                               : left.ends_with(UNICODE_HYPHEN) ? UNICODE_HYPHEN.size()
                                                                : 0;
    const std::string_view before = left.substr(0, left.size() - hyphen);
    // The empty test must come first, as code_point_before reads the byte ahead of its offset. A
    // hyphen after a blank is no broken word: "wait -" and "no" become "wait - no".
    const bool broken_word = hyphen > 0 && !before.empty() &&
                             (is_letter(code_point_before(before, before.size())) ||
                              internal::is_decimal_digit(code_point_before(before, before.size())));
    if (!broken_word || !is_word_start(right))
        return out + ' ' + std::string(right);
    // Only the letters next to the break are looked up: "(en-" and "tries," ask for "entries" and
    // give "(entries,". For "2020-" and "21" both halves are empty, so the hyphen stays.
    const std::string_view head = trailing_letters(before);
    const std::string_view tail = leading_letters(right);
    // An empty is_word would throw when called, so it is tested first; without one the hyphen
    // stays.
    if (!head.empty() && !tail.empty() && is_word && is_word(std::string(head) + std::string(tail)))
        return std::string(before) + std::string(right);
    return out + std::string(right);
}

} // namespace

std::string join_lines(std::string_view text, const WordCheck& is_word) {
    std::string out;
    out.reserve(text.size());
    std::string paragraph;
    bool in_paragraph = false;
    const auto end_paragraph = [&] {
        out += paragraph;
        paragraph.clear();
        in_paragraph = false;
    };
    std::size_t at = 0;
    while (true) {
        const std::size_t newline = text.find('\n', at);
        const std::string_view line =
            text.substr(at, newline == internal::npos ? internal::npos : newline - at);
        if (is_blank_line(line)) {
            if (in_paragraph) {
                end_paragraph();
                // The line break after a paragraph is held back until a blank line ends it:
                // "a\nb\n\nc" gives "a b\n\nc".
                out += '\n';
            }
            out += line;
        } else if (in_paragraph) {
            paragraph = joined(trimmed_end(paragraph), trimmed_start(line), is_word);
        } else {
            paragraph = std::string(line);
            in_paragraph = true;
        }
        if (newline == internal::npos)
            break;
        if (!in_paragraph)
            out += '\n';
        // After a final newline this equals text.size(), which find and substr accept; the last,
        // empty line then writes the held-back newline.
        at = newline + 1;
    }
    if (in_paragraph)
        end_paragraph();
    return out;
}

} // namespace text_tools
