// The text tools from a terminal: "dashes" and "check".
#include "cli.h"
#include "text_tools/text_tools.h"

#include <string>

namespace cli {

namespace {

// The returned view points into args, so args must outlive its use; both callers keep it in a
// local. No FILE gives nullopt, which read_text_input takes as standard input, just as it does
// "-".
std::optional<std::string_view> single_file(const ParsedArgs& args, std::string_view subcommand) {
    if (args.positional.size() > 1)
        throw UsageError(std::string(subcommand) + " takes at most one FILE, got " +
                         std::to_string(args.positional.size()));
    if (args.positional.empty())
        return std::nullopt;
    return args.positional.front();
}

std::string dashes_summary(int count) {
    if (count == 0)
        return "No em dashes found.";
    return "Removed " + std::to_string(count) + " em dash" + (count == 1 ? "" : "es") + ".";
}

std::string_view status_name(text_tools::AiStatus status) {
    switch (status) {
    case text_tools::AiStatus::empty:
        return "empty";
    case text_tools::AiStatus::too_short:
        return "too_short";
    case text_tools::AiStatus::ok:
        return "ok";
    }
    // Reached only for a value outside the cases above. With no default label, compilers can warn
    // when a new enumerator is left out.
    return {};
}

std::string_view level_name(text_tools::AiLevel level) {
    switch (level) {
    case text_tools::AiLevel::low:
        return "low";
    case text_tools::AiLevel::moderate:
        return "moderate";
    case text_tools::AiLevel::high:
        return "high";
    }
    return {};
}

// Score, level and signals appear only with status "ok"; otherwise the object holds the status
// alone, as in {"status": "too_short"}. Readers must test the status first.
std::string report_json(const text_tools::AiSignalReport& report) {
    std::string out = "{\"status\": " + json_quote(status_name(report.status));
    if (report.status == text_tools::AiStatus::ok) {
        out += ", \"score\": " + std::to_string(report.score.value_or(0));
        out += ", \"level\": " +
               json_quote(level_name(report.level.value_or(text_tools::AiLevel::low)));
        out += ", \"signals\": [";
        for (std::size_t k = 0; k < report.signals.size(); ++k) {
            if (k > 0)
                out += ", ";
            out += json_quote(report.signals[k]);
        }
        out += ']';
    }
    out += "}\n";
    return out;
}

} // namespace

int run_dashes(const Invocation& inv) {
    const ParsedArgs args = parse_args(inv.args, "dashes");
    const std::string text = read_text_input(single_file(args, "dashes"));
    const auto [result, count] = text_tools::remove_em_dashes(text);
    use_binary_stdout();
    if (args.json) {
        write_stdout("{\"text\": " + json_quote(result) + ", \"count\": " + std::to_string(count) +
                     "}\n");
    } else {
        // Standard output gets the text alone, with no line end added, so it can be piped or saved
        // as it is. The summary comes second: if the text cannot be written, WriteError leaves
        // before anything claims success.
        write_stdout(result);
        write_stderr(dashes_summary(count) + '\n');
    }
    return EXIT_OK;
}

int run_check(const Invocation& inv) {
    const ParsedArgs args = parse_args(inv.args, "check");
    const std::string text = read_text_input(single_file(args, "check"));
    const text_tools::AiSignalReport report = text_tools::analyze_ai_signals(text);
    use_binary_stdout();
    // The line end is added to the plain report only, as report_json already ends with one. The
    // status is 0 whatever the analysis finds.
    write_stdout(args.json ? report_json(report) : text_tools::format_ai_report(report) + '\n');
    return EXIT_OK;
}

} // namespace cli
