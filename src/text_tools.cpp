#include "text_tools.h"

namespace text_tools {

// Placeholder until the real implementation lands.
std::pair<std::string, int> remove_em_dashes(std::string_view text) {
    return {std::string(text), 0};
}

AiSignalReport analyze_ai_signals(std::string_view) {
    return {};
}

std::string format_ai_report(const AiSignalReport&) {
    return {};
}

const std::array<TipSection, 5> AI_SIGNS_TIPS{};

} // namespace text_tools
