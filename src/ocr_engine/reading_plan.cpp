#include "ocr_engine/reading_plan.h"

#include <algorithm>

namespace ocr_engine {

namespace {

constexpr int AUTOMATIC = 3;
constexpr int SINGLE_COLUMN = 4;
constexpr int UNIFORM_BLOCK = 6;
// Mode 6 again, for a table; told apart from the empty-result retry.
constexpr int TABLE_BLOCK = 106;

bool blank(const Reading& reading) {
    return reading.text.trimmed().isEmpty();
}

// A reading without words (a Tesseract that gave no TSV) is taken as it is.
bool doubtful(const Reading& reading) {
    const std::optional<double> confidence = weighted_confidence(reading.words);
    return confidence && *confidence < DOUBTFUL_CONFIDENCE;
}

double confidence_of(const Reading& reading) {
    return weighted_confidence(reading.words).value_or(-1.0);
}

} // namespace

QStringList Pass::options() const {
    QStringList options;
    if (psm != AUTOMATIC)
        options << QStringLiteral("--psm") << QString::number(psm % 100);
    options << QStringLiteral("txt") << QStringLiteral("tsv");
    return options;
}

QStringList first_pass_options() {
    return Pass{}.options();
}

ReadingPlan::ReadingPlan(int factor)
    : pending(Pass{factor, AUTOMATIC}) {}

void ReadingPlan::record(Reading reading) {
    if (!pending)
        return;
    ++recorded;
    const Pass pass = *pending;
    const bool first_round = !first_candidate;
    if (pass.psm == UNIFORM_BLOCK) {
        finish(reading);
    } else if (pass.psm == SINGLE_COLUMN && reads_like_split_table(reading.words)) {
        // Columns so far apart that mode 4 keeps them apart too: one
        // uniform block reads the rows across.
        pending = Pass{pass.factor, TABLE_BLOCK};
    } else if (pass.psm == SINGLE_COLUMN || pass.psm == TABLE_BLOCK) {
        // A table whose second reading is empty keeps its layout one.
        Reading layout = std::move(*layout_reading);
        layout_reading.reset();
        candidate_ready(blank(reading) ? std::move(layout) : std::move(reading));
    } else if (first_round && blank(reading)) {
        pending = Pass{pass.factor, UNIFORM_BLOCK};
    } else if (reads_like_split_table(reading.words)) {
        layout_reading = std::move(reading);
        pending = Pass{pass.factor, SINGLE_COLUMN};
    } else {
        candidate_ready(std::move(reading));
    }
}

void ReadingPlan::candidate_ready(Reading reading) {
    const int factor = pending->factor;
    if (first_candidate) {
        const bool second_better = confidence_of(reading) > confidence_of(*first_candidate);
        finish(second_better ? reading : *first_candidate);
        return;
    }
    if (factor > 1 && doubtful(reading)) {
        first_candidate = std::move(reading);
        pending = Pass{std::min(factor - 1, DOUBT_MAX_FACTOR), AUTOMATIC};
        return;
    }
    finish(reading);
}

void ReadingPlan::finish(const Reading& reading) {
    decided = reading.text.trimmed();
    pending.reset();
}

} // namespace ocr_engine
