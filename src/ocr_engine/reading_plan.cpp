/*
 * Works as a state machine that runs nothing itself: ask() sets the pending pass and its stage,
 * and record() judges the reading by that stage, then asks for another pass or finishes. A round
 * ends in candidate_ready(), which may open one second round at a smaller factor. Each record()
 * must answer the pass that next() last gave.
 */
#include "ocr_engine/reading_plan.h"

#include <algorithm>

namespace ocr_engine {

namespace {

constexpr int AUTOMATIC = 3;
constexpr int SINGLE_COLUMN = 4;
constexpr int UNIFORM_BLOCK = 6;

bool blank(const Reading& reading) {
    return reading.text.trimmed().isEmpty();
}

// A reading without words (a Tesseract that gave no TSV) is taken as it is.
bool doubtful(const Reading& reading) {
    const std::optional<double> confidence = weighted_confidence(reading.words);
    return confidence && *confidence < DOUBTFUL_CONFIDENCE;
}

// Without words the result is -1, so such a reading loses to one with a confidence of zero or
// more.
double confidence_of(const Reading& reading) {
    return weighted_confidence(reading.words).value_or(-1.0);
}

} // namespace

QStringList Pass::options() const {
    QStringList options;
    if (psm != AUTOMATIC)
        options << QStringLiteral("--psm") << QString::number(psm);
    options << QStringLiteral("txt") << QStringLiteral("tsv");
    return options;
}

QStringList first_pass_options() {
    return Pass{}.options();
}

Pass single_column_pass(int factor) {
    return {factor, SINGLE_COLUMN};
}

ReadingPlan::ReadingPlan(int factor) {
    ask(factor, Stage::layout);
}

void ReadingPlan::ask(int factor, Stage next) {
    // Indexed by Stage, so the order must follow the enum; the assertion checks only the
    // single_column entry.
    static constexpr int MODES[] = {AUTOMATIC, UNIFORM_BLOCK, SINGLE_COLUMN, UNIFORM_BLOCK};
    static_assert(MODES[static_cast<int>(Stage::single_column)] == SINGLE_COLUMN);
    stage = next;
    pending = Pass{factor, MODES[static_cast<int>(next)]};
}

void ReadingPlan::record(Reading reading) {
    // Once the text is decided, further readings are ignored and not counted.
    if (!pending)
        return;
    history.push_back(*pending);
    const int factor = pending->factor;
    switch (stage) {
    case Stage::empty_retry:
        finish(reading);
        return;
    case Stage::layout:
        // Only the first round retries a blank reading; in the second it goes on to the
        // comparison.
        if (!first_candidate && blank(reading)) {
            ask(factor, Stage::empty_retry);
        } else if (reads_like_split_table(reading.words)) {
            // Must be stored here: the table stages dereference it unchecked.
            layout_reading = std::move(reading);
            ask(factor, Stage::single_column);
        } else {
            candidate_ready(std::move(reading));
        }
        return;
    case Stage::single_column:
        // Columns so far apart that mode 4 keeps them apart too: one
        // uniform block reads the rows across.
        if (reads_like_split_table(reading.words)) {
            ask(factor, Stage::table_block);
            return;
        }
        [[fallthrough]];
    case Stage::table_block: {
        // A table whose second reading is empty keeps its layout one.
        Reading layout = std::move(*layout_reading);
        layout_reading.reset();
        candidate_ready(blank(reading) ? std::move(layout) : std::move(reading));
        return;
    }
    }
}

void ReadingPlan::candidate_ready(Reading reading) {
    const int factor = pending->factor;
    // A tie keeps the first candidate.
    if (first_candidate) {
        const bool second_better = confidence_of(reading) > confidence_of(*first_candidate);
        finish(second_better ? reading : *first_candidate);
        return;
    }
    // Factor 4 gives min(3, 2) = 2, factor 2 gives 1, and factor 1 finishes at once.
    if (factor > 1 && doubtful(reading)) {
        first_candidate = std::move(reading);
        ask(std::min(factor - 1, DOUBT_MAX_FACTOR), Stage::layout);
        return;
    }
    finish(reading);
}

void ReadingPlan::finish(const Reading& reading) {
    decided = reading.text.trimmed();
    // Makes next() return nullopt, which tells the caller to stop.
    pending.reset();
}

} // namespace ocr_engine
