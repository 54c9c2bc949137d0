// Reading Tesseract's TSV and judging the layout it found.
#include "ocr_engine/layout.h"

#include <QList>
#include <algorithm>
#include <map>
#include <tuple>

namespace ocr_engine {

namespace {

// Only the start of the header is compared; in parse_tsv the header row falls out by itself, since
// "level" converts to 0.
constexpr QStringView TSV_HEADER = u"level\tpage_num\t";
constexpr int WORD_LEVEL = 5;
constexpr qsizetype TSV_FIELDS = 12;
constexpr int MIN_TABLE_LINES = 3;
constexpr qsizetype MAX_TABLE_MEDIAN_CHARACTERS = 15;
// Prose lines go on with their sentence most of the time: three in four in
// the narrowest columns measured. Table cells almost never.
constexpr double MIN_PROSE_CONTINUATIONS = 0.25;

std::optional<Word> word_from_row(QStringView row) {
    const QList<QStringView> fields = row.split(u'\t');
    if (fields.size() != TSV_FIELDS || fields[0].toInt() != WORD_LEVEL)
        return std::nullopt;
    Word word;
    word.block = fields[2].toInt();
    word.paragraph = fields[3].toInt();
    word.line = fields[4].toInt();
    word.box = QRect(fields[6].toInt(), fields[7].toInt(), fields[8].toInt(), fields[9].toInt());
    word.confidence = fields[10].toDouble();
    word.text = fields[11].trimmed().toString();
    // A negative confidence would pull down the mean in weighted_confidence, and a blank word
    // would count as a word of its line.
    if (word.text.isEmpty() || word.confidence < 0)
        return std::nullopt;
    return word;
}

// Two lines sit at the same height when each one's middle lies within the
// other's height.
bool side_by_side(const TextLine& a, const TextLine& b) {
    // Boxes over rows 10 to 29 and 15 to 34 have middles 19 and 24, each inside the other, so they
    // match. A box over rows 0 to 99 has its middle at 49 and does not match a line at 10 to 29.
    const int a_middle = a.box.center().y();
    const int b_middle = b.box.center().y();
    return a_middle >= b.box.top() && a_middle <= b.box.bottom() && b_middle >= a.box.top() &&
           b_middle <= a.box.bottom();
}

bool continues_sentence(const TextLine& line) {
    return line.words >= 2 && !line.first_word.isEmpty() && line.first_word[0].isLower();
}

} // namespace

namespace {

// The length of the TSV table at the start of the output: its rows all
// hold tabs, the text after it none.
qsizetype tsv_length(QStringView output) {
    if (!output.startsWith(TSV_HEADER))
        return 0;
    // The header has tabs itself, so the walk starts on it; the first line without a tab, even an
    // empty one, ends the table, and its start is the length returned.
    qsizetype at = 0;
    while (at < output.size()) {
        qsizetype end = output.indexOf(u'\n', at);
        if (end < 0)
            end = output.size();
        if (!output.sliced(at, end - at).contains(u'\t'))
            break;
        // The last line may lack its newline; the clamp keeps the result within the output, as
        // sliced and first in parse_tesseract_output require.
        at = std::min(end + 1, output.size());
    }
    return at;
}

} // namespace

std::vector<Word> parse_tsv(QStringView tsv) {
    std::vector<Word> words;
    for (const QStringView row : tsv.split(u'\n'))
        if (std::optional<Word> word = word_from_row(row))
            words.push_back(std::move(*word));
    return words;
}

Reading parse_tesseract_output(QStringView output) {
    const qsizetype length = tsv_length(output);
    return {output.sliced(length).toString(), parse_tsv(output.first(length))};
}

std::vector<TextLine> text_lines(const std::vector<Word>& words) {
    // The map's order gives the lines by block, paragraph and line number, whatever order the
    // words come in; first_word is the first one met, so words must arrive in reading order.
    std::map<std::tuple<int, int, int>, TextLine> lines;
    for (const Word& word : words) {
        TextLine& line = lines[{word.block, word.paragraph, word.line}];
        line.block = word.block;
        line.box = line.box.isNull() ? word.box : line.box.united(word.box);
        if (line.words == 0)
            line.first_word = word.text;
        // Words of 3 and 4 characters make 3 + (4 + 1) = 8.
        line.characters += word.text.size() + (line.words > 0 ? 1 : 0);
        ++line.words;
    }
    std::vector<TextLine> result;
    result.reserve(lines.size());
    for (auto& [key, line] : lines)
        result.push_back(line);
    return result;
}

bool reads_like_split_table(const std::vector<Word>& words) {
    const std::vector<TextLine> lines = text_lines(words);
    if (lines.size() < MIN_TABLE_LINES)
        return false;
    std::size_t beside_other_block = 0;
    for (const TextLine& line : lines) {
        const bool beside = std::any_of(lines.begin(), lines.end(), [&](const TextLine& other) {
            return other.block != line.block && side_by_side(line, other);
        });
        beside_other_block += beside ? 1 : 0;
    }
    // Doubling instead of halving avoids rounding: of 5 lines, 2 beside another block are too few
    // (4 < 5) and 3 are enough.
    if (2 * beside_other_block < lines.size())
        return false;
    const auto continuations = std::count_if(lines.begin(), lines.end(), continues_sentence);
    if (double(continuations) >= MIN_PROSE_CONTINUATIONS * double(lines.size()))
        return false;
    std::vector<qsizetype> lengths;
    for (const TextLine& line : lines)
        lengths.push_back(line.characters);
    // For an even count this is the upper median: of 4 lengths, the third smallest. nth_element
    // reorders lengths, which no longer match the lines afterwards.
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    return *middle <= MAX_TABLE_MEDIAN_CHARACTERS;
}

std::optional<double> weighted_confidence(const std::vector<Word>& words) {
    double sum = 0;
    qsizetype characters = 0;
    for (const Word& word : words) {
        // A word of 2 characters at 90 and one of 6 at 50 give (180 + 300) / 8 = 60, nearer the
        // longer word.
        sum += word.confidence * static_cast<double>(word.text.size());
        characters += word.text.size();
    }
    if (characters == 0)
        return std::nullopt;
    return sum / static_cast<double>(characters);
}

} // namespace ocr_engine
