// What Tesseract's TSV output says about a reading: its words with their
// blocks, lines, boxes and confidences, and the signs of a table that was
// read column by column.
#pragma once

#include <QRect>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace ocr_engine {

// One recognised word, as a TSV row of level 5 gives it.
struct Word {
    int block = 0;
    int paragraph = 0;
    int line = 0;
    QRect box;
    double confidence = 0; // 0 to 100
    QString text;
};

// The output of one run: the plain text, and the words when Tesseract was
// asked for its TSV too.
struct Reading {
    QString text;
    std::vector<Word> words;
};

// The words of Tesseract's TSV output (its level 5 rows).
std::vector<Word> parse_tsv(QStringView tsv);

// Splits the output of a run with the "txt" and "tsv" configs on one
// stream: Tesseract writes the TSV table first (a header and rows, every
// one with tabs), then the text, which has none. Output without a TSV
// header is all text.
Reading parse_tesseract_output(QStringView output);

// A line of a reading: where it sits and how long it is.
struct TextLine {
    int block = 0;
    QRect box;
    qsizetype characters = 0; // its words and the single spaces between them
    int words = 0;
    QString first_word;
};
std::vector<TextLine> text_lines(const std::vector<Word>& words);

// Whether the reading looks like a table that Tesseract's page layout took
// apart into columns: at least 3 lines, at least half of them beside a line
// of another block (at the same height), and short lines (a median of at
// most 15 characters). Narrow columns of prose have all of that too; they
// are told apart by their lines that go on with a sentence (of two words
// or more, starting in lower case), which table cells rarely do.
bool reads_like_split_table(const std::vector<Word>& words);

// The mean word confidence, each word weighted by its characters; nullopt
// when there are no words.
std::optional<double> weighted_confidence(const std::vector<Word>& words);

} // namespace ocr_engine
