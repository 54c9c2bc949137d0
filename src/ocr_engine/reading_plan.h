// Which Tesseract runs a recognition makes, and whose text it keeps. The
// plan only decides; whoever runs Tesseract asks it for the next pass,
// runs it on the image prepared at that pass's factor, and records the
// reading, until the plan has its text.
//
// 1. Page segmentation mode 3 (Tesseract's automatic layout) at the factor
//    the text height asks for.
// 2. Nothing read: mode 6 (one uniform block) on the same image, whose
//    text is the result.
// 3. A table read column by column (see reads_like_split_table): mode 4
//    (one column of lines) at the same factor, whose text is used. When
//    mode 4 keeps the columns apart too (they stand far apart), mode 6.
// 4. A doubtful reading (character-weighted confidence below 80) at a
//    factor above 1: steps 1 and 3 again at min(factor - 1, 2), and the
//    more confident of the two readings is kept.
#pragma once

#include "ocr_engine/layout.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ocr_engine {

inline constexpr double DOUBTFUL_CONFIDENCE = 80.0;
inline constexpr int DOUBT_MAX_FACTOR = 2;

// One Tesseract run: the image enlarged by `factor`, read in page
// segmentation mode `psm`.
struct Pass {
    int factor = 1;
    int psm = 3;

    // The command-line options: the mode (none for Tesseract's default,
    // 3) and the "txt" and "tsv" configs, so one run gives both.
    QStringList options() const;
    friend bool operator==(const Pass&, const Pass&) = default;
};

// The options of the first pass, whatever its factor: a process started
// before the image is known can take it.
QStringList first_pass_options();

// The pass that reads a table found split at this factor (step 3). A crop
// that looks like a table may have it run beside the first pass, up to
// this size sent: on larger crops the cores have other work.
Pass single_column_pass(int factor);
inline constexpr qsizetype MAX_BYTES_READ_AHEAD = 4'000'000;

class ReadingPlan {
public:
    explicit ReadingPlan(int factor);

    // The pass to run now; nullopt once the text is decided.
    std::optional<Pass> next() const { return pending; }
    // The reading of the pass that next() gave.
    void record(Reading reading);
    // The text decided on, trimmed; empty until next() is nullopt.
    QString text() const { return decided; }
    // How many passes have been recorded.
    int passes() const { return static_cast<int>(history.size()); }
    // The passes recorded, in order.
    const std::vector<Pass>& passes_run() const { return history; }

private:
    enum class Stage { layout, empty_retry, single_column, table_block };

    void ask(int factor, Stage stage);
    void finish(const Reading& reading);
    // The candidate of a round (steps 1 and 3): the table's second
    // reading, else the layout one.
    void candidate_ready(Reading reading);

    std::optional<Pass> pending;
    Stage stage = Stage::layout;
    QString decided;
    std::vector<Pass> history;
    // The first round's candidate, while the second look runs.
    std::optional<Reading> first_candidate;
    // The mode 3 reading of the round under way, while its mode 4 runs.
    std::optional<Reading> layout_reading;
};

} // namespace ocr_engine
