// Pure text functions and constant tables: UTF-8 in, UTF-8 out, no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text_tools {

// The byte offset of the first byte that does not begin a valid UTF-8
// sequence (overlong forms, surrogates and code points beyond U+10FFFF are
// invalid), or nothing when all of `bytes` is valid UTF-8. The functions
// below expect valid UTF-8; callers with outside bytes check them here first.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

// Removes em dashes, horizontal bars and spaced en dashes, each replaced by
// one space, then tidies the spacing. Returns the new text and the count.
std::pair<std::string, int> remove_em_dashes(std::string_view text);

// Whether a word is in the dictionary; the caller's spell checker decides.
using WordCheck = std::function<bool(std::string_view word)>;

// Joins the lines of each paragraph into one, as text read from a column
// needs: the line breaks within a paragraph become single spaces (blanks
// around them go), and blank lines, which separate paragraphs, stay as they
// are. A word broken by a hyphen at a line end is joined without it when
// is_word knows the whole ("en-" / "tries": "entries"), else keeps the
// hyphen with no space ("long-" / "term": "long-term"); a soft hyphen
// always goes.
std::string join_lines(std::string_view text, const WordCheck& is_word);

inline constexpr int MIN_CHARS = 200;
inline constexpr int MIN_WORDS = 40;

enum class AiStatus { empty, too_short, ok };
enum class AiLevel { low, moderate, high };

struct AiSignalReport {
    AiStatus status = AiStatus::empty;
    std::optional<int> score;         // only for ok
    std::optional<AiLevel> level;     // only for ok
    std::vector<std::string> signals; // only for ok, in the order of the checks
};

AiSignalReport analyze_ai_signals(std::string_view text);
std::string format_ai_report(const AiSignalReport& report);

struct TipSection {
    std::string_view heading;
    std::span<const std::string_view> bullets;
};

extern const std::array<TipSection, 5> AI_SIGNS_TIPS;

} // namespace text_tools
