// Times the text tools on a full text box (10,000 characters) against a plain
// copy-and-scan of the same text. Run by hand: bench_text_tools [runs]
#include "bench_support.h"
#include "text_tools/text_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t TEXT_CODE_POINTS = 10000;
constexpr int CALLS_PER_RUN = 50;

// The dashes, the accented letter and the curly apostrophe take several bytes each in UTF-8, so
// the sample has more bytes than code points.
constexpr std::string_view PARAGRAPHS[] = {
    "When it comes to modern software, it's important to note that teams rarely work alone — "
    "they depend on libraries, services, and people. Firstly, the build must be reproducible. "
    "Secondly, tests need to run quickly; we've all waited on a slow suite.\n",
    "- Keep functions short and focused.\n- Prefer values to pointers.\n  * Nested: avoid "
    "globals.\n1. Measure first.\n2) Optimise second.\n",
    "The café on the corner – open from 7–9 – serves coffee, tea, and cake. Moreover, the "
    "landscape around it is a rich tapestry of old and new ― a testament to the town’s "
    "history. I'd go there again, wouldn't you?\n\n",
    "Ultimately, the results underscore a pivotal point: performance is a feature. "
    "Additionally, clear, concise, and compelling documentation plays a crucial role in "
    "adoption. That being said, nobody reads manuals — until they must.\n",
};

// Repeats the paragraphs in turn until the text holds exactly TEXT_CODE_POINTS code points. The
// last paragraph may be cut short, but never inside a character.
std::string sample_text() {
    std::string text;
    std::size_t code_points = 0;
    for (std::size_t k = 0; code_points < TEXT_CODE_POINTS; ++k) {
        for (const char c : PARAGRAPHS[k % std::size(PARAGRAPHS)]) {
            // UTF-8 continuation bytes have the form 10xxxxxx, which the mask turns into 0x80. An
            // em dash, E2 80 94, therefore counts once, at E2.
            const bool starts_code_point = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            // The limit is tested only where a new code point begins, so the last one still gets
            // its continuation bytes. The break leaves the inner loop; the outer condition then
            // ends the outer one.
            if (starts_code_point && code_points == TEXT_CODE_POINTS)
                break;
            code_points += starts_code_point ? 1 : 0;
            text += c;
        }
    }
    return text;
}

// The cheapest honest pass over the same input: copy it and count its code points.
std::size_t copy_and_scan(const std::string& text) {
    const std::string copy = text;
    return static_cast<std::size_t>(std::count_if(copy.begin(), copy.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Times CALLS_PER_RUN calls as one stretch, so that the clock's own cost and resolution weigh
// little, then takes the median over the runs. There must be at least one run.
template <typename Work> double median_microseconds(int runs, Work work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double ms = bench_support::elapsed_ms([&] {
            for (int call = 0; call < CALLS_PER_RUN; ++call)
                work();
        });
        // Milliseconds for the batch become microseconds for one call: 5 ms over 50 calls is 5 *
        // 1000 / 50 = 100.
        times.push_back(ms * 1000.0 / CALLS_PER_RUN);
    }
    return bench_support::median(std::move(times));
}

volatile std::size_t sink = 0; // keeps the optimiser from dropping the work

} // namespace

int main(int argc, char** argv) {
    // An argument that is no number reads as 0 and is raised to 1, which keeps the median from
    // getting an empty list.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string text = sample_text();

    const double baseline = median_microseconds(runs, [&] { sink = sink + copy_and_scan(text); });
    const double analyze = median_microseconds(
        runs, [&] { sink = sink + text_tools::analyze_ai_signals(text).signals.size(); });
    const double dashes =
        median_microseconds(runs, [&] { sink = sink + text_tools::remove_em_dashes(text).second; });

    // Called once more outside the timed runs, only for the summary line, where -1 stands for a
    // report without a score.
    const auto report = text_tools::analyze_ai_signals(text);
    std::printf("text: %zu code points, %zu bytes; score %d, %zu signals, %d dashes removed\n",
                copy_and_scan(text), text.size(), report.score.value_or(-1), report.signals.size(),
                text_tools::remove_em_dashes(text).second);
    std::printf("median of %d runs, %d calls each\n\n", runs, CALLS_PER_RUN);
    std::printf("%-22s %12s %10s\n", "operation", "median (us)", "x baseline");
    std::printf("%-22s %12.1f %10.1f\n", "copy + scan (baseline)", baseline, 1.0);
    std::printf("%-22s %12.1f %10.1f\n", "analyze_ai_signals", analyze, analyze / baseline);
    std::printf("%-22s %12.1f %10.1f\n", "remove_em_dashes", dashes, dashes / baseline);
    return 0;
}
