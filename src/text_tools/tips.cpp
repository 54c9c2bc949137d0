// The user-facing texts of the analysis: the report of one check and the
// tips page.
#include "text_tools/text_tools.h"

namespace text_tools {

// The dashes, quotes and bullets below are written as themselves.
static_assert(std::string_view("—").size() == 3, "this file must be compiled as UTF-8");

namespace {

// Turns a finished AiSignalReport into the text shown to the user, and holds the tips as constant
// tables. format_ai_report answers the two statuses without a score at once, and otherwise builds
// the text from the level's sentence, the score and the signals. The tips are independent of any
// report: one array of bullets per section, tied to its heading in AI_SIGNS_TIPS. A level outside
// the enum gives an empty sentence.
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

// Neighbouring literals merge into one bullet and only a comma ends it. The size is written out,
// so with a comma lost the array would still compile, with two bullets run together and an empty
// one at the end.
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

// Reads score and level only past the switch, because the two early statuses carry neither.
std::string format_ai_report(const AiSignalReport& report) {
    switch (report.status) {
    case AiStatus::empty:
        return "There's no text in the box yet.";
    case AiStatus::too_short:
        // The limits come from the shared constants, so the message follows them when they change;
        // with 200 and 40 it reads "~200 characters (40+ words)".
        return "Not enough text to assess: a meaningful check needs at least ~" +
               std::to_string(MIN_CHARS) + " characters (" + std::to_string(MIN_WORDS) +
               "+ words).";
    case AiStatus::ok:
        break;
    }
    std::string out = "Heuristic AI-writing check — an estimate, NOT proof.\n\n";
    out += "Estimate: ";
    // value_or keeps a report without level or score printable, as LOW and 0, where reading an
    // empty optional would be undefined. With moderate and 45 the line ends in "present. (score
    // 45/100)".
    out += level_text(report.level.value_or(AiLevel::low));
    out += " (score " + std::to_string(report.score.value_or(0)) + "/100)\n";
    // The heading is left out when there are no signals, so it never stands above an empty list.
    // Its leading newline makes the blank line after the estimate.
    if (!report.signals.empty()) {
        out += "\nSignals found:\n";
        for (const std::string& signal : report.signals)
            out += "  • " + signal + '\n';
    }
    out += "\nNo tool can reliably prove text was AI-generated. Treat this only as a hint.";
    return out;
}

// Each span points into an array above without copying it, which holds because those arrays live
// as long as the program. The sections keep the order written here, and their number must match
// the declaration in the header.
const std::array<TipSection, 5> AI_SIGNS_TIPS{{
    {"Vocabulary tells (strongest signals)", VOCABULARY_TIPS},
    {"Structure tells", STRUCTURE_TIPS},
    {"Punctuation & formatting", PUNCTUATION_TIPS},
    {"Tone tells", TONE_TIPS},
    {"The important caveat", CAVEAT_TIPS},
}};

} // namespace text_tools
