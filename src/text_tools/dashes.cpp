// Em-dash removal. It works on the bytes: blanks are ASCII and each dash is
// one fixed three-byte sequence, so nothing needs decoding.
#include "text_tools/measures.h"
#include "text_tools/text_tools.h"

namespace text_tools {

// The dashes below are written as themselves.
static_assert(std::string_view("—").size() == 3, "this file must be compiled as UTF-8");

namespace {

using internal::npos;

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

} // namespace

std::pair<std::string, int> remove_em_dashes(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    const int count = replace_dashes(text, replaced);
    if (count == 0)
        return {std::string(text), 0};
    return {tidy_spacing(replaced), count};
}

} // namespace text_tools
