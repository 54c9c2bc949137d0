/*
 * Reads one grey image with Tesseract, cut into parts for several processes at once when it is
 * large enough, and joins what they print into a single output. start settles the process count
 * and the parts, gives each part a process and connects its run to on_run_finished or fail.
 * Outputs are stored by part index, so the order in which processes finish does not matter; the
 * last to arrive leads to join_outputs, which moves TSV rows into the whole image's coordinates.
 * The flag over marks success, failure, cancelling or destruction, after which late results are
 * dropped.
 */
#include "ocr_engine/parted_run.h"

#include "ocr_engine/memory_p.h"
#include "ocr_engine/pipeline.h"
#include "ocr_engine/run_p.h"

#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace ocr_engine {

namespace {

constexpr int TSV_COLUMNS = 12;
const QString TSV_HEADER = QStringLiteral("level\tpage_num\tblock_num\tpar_num\tline_num\tword_"
                                          "num\tleft\ttop\twidth\theight\tconf\ttext");

// What the page segmentation mode asks of the cuts: Tesseract's own layout
// (the default, and sparse text), one column of lines, or one line, word
// or block that must stay whole.
std::optional<PageLayout> layout_for(const QStringList& options) {
    const qsizetype at = options.indexOf(QStringLiteral("--psm"));
    if (at < 0 || at + 1 >= options.size())
        return PageLayout::columns;
    // Without a value after --psm the default above applies. A value that is no number converts to
    // 0 and, like the modes not listed here, forbids cutting.
    const int mode = options[at + 1].toInt();
    if (mode == 4 || mode == 6)
        return PageLayout::lines;
    if (mode == 1 || mode == 3 || mode == 11 || mode == 12)
        return PageLayout::columns;
    return std::nullopt;
}

bool tsv_row(QStringView line) {
    return line.count(u'\t') == TSV_COLUMNS - 1 && !line.isEmpty() && line.front().isDigit();
}

// One process's output: its TSV rows without the header, and its text.
struct Output {
    QString tsv;
    QString text;
};

// Tesseract writes the TSV first, then the text. Rows keep their last,
// empty cell: only the line end goes.
Output split_output(const QString& output, bool tsv) {
    if (!tsv)
        return {{}, output};
    Output split;
    qsizetype at = 0;
    while (at < output.size()) {
        const qsizetype end = output.indexOf(u'\n', at);
        const qsizetype next = end < 0 ? output.size() : end + 1;
        QStringView line = QStringView(output).sliced(at, next - at);
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        if (line != TSV_HEADER && !tsv_row(line))
            break;
        if (line != TSV_HEADER)
            split.tsv += line + u'\n';
        at = next;
    }
    // From the first line that is neither header nor row, all is text, even if a later line looks
    // like a row.
    split.text = output.sliced(at);
    return split;
}

// A part's text without the blank lines and form feed around it.
QString trimmed_lines(const QString& text) {
    qsizetype begin = 0;
    while (begin < text.size() && text[begin].isSpace())
        ++begin;
    qsizetype end = text.size();
    while (end > begin && text[end - 1].isSpace())
        --end;
    return text.sliced(begin, end - begin);
}

// One part's TSV rows in the whole image's pixels and block numbers; the
// page row is the whole image's own.
void append_rows(QString& tsv, const QString& rows, QPoint offset, int& blocks) {
    // Block numbers start again in each part, so they are shifted by the blocks counted so far:
    // after a part with blocks 1 to 3, the next part's block 1 becomes 4.
    int last_block = 0;
    for (const QString& row : rows.split(u'\n', Qt::SkipEmptyParts)) {
        QStringList cells = row.split(u'\t');
        if (cells.size() != TSV_COLUMNS || cells[0] == u'1')
            continue;
        const int block = cells[2].toInt();
        last_block = std::max(last_block, block);
        cells[2] = QString::number(blocks + block);
        cells[6] = QString::number(cells[6].toInt() + offset.x());
        cells[7] = QString::number(cells[7].toInt() + offset.y());
        tsv += cells.join(u'\t') + u'\n';
    }
    blocks += last_block;
}

} // namespace

int parallel_processes(std::int64_t pixels) {
    int count = std::max(1, QThread::idealThreadCount());
    const std::optional<std::int64_t> available = available_memory_bytes();
    if (!available)
        return count;
    // Half of what is free, for the rest of the system.
    const auto needed = [pixels](int n) {
        // The base cost comes once per process, the pixel cost once in all, because the parts
        // share the image's pixels between them.
        return n * PROCESS_MEMORY_BASE + PROCESS_MEMORY_PER_PIXEL * pixels;
    };
    // One process is the floor, even when the estimate for it does not fit.
    while (count > 1 && needed(count) > *available / 2)
        --count;
    return count;
}

// The rectangle must lie inside the image. QRect's right and bottom are inclusive, hence the + 1:
// left 10 and width 5 copy columns 10 to 14. join_outputs takes the border added here off the
// coordinates again.
GreyImage part_image(const GreyImage& image, const QRect& rect) {
    GreyImage part{rect.width(), rect.height(), {}};
    part.pixels.reserve(static_cast<std::size_t>(rect.width()) *
                        static_cast<std::size_t>(rect.height()));
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
        part.pixels.insert(part.pixels.end(), row + rect.left(), row + rect.right() + 1);
    }
    return pad_with_background(part, PAD_BORDER);
}

QString join_outputs(const std::vector<QString>& outputs, const std::vector<Part>& parts,
                     QSize whole, bool tsv) {
    // A single output comes from the whole image, sent without part_image's border, so its
    // coordinates already hold.
    if (outputs.size() == 1)
        return outputs.front();
    QString text;
    bool skipped = false;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const QString lines = trimmed_lines(split_output(outputs[i], tsv).text);
        // An empty part adds no separator of its own but makes the next join a blank line, even
        // where the cut lay between two lines.
        if (lines.isEmpty()) {
            skipped = true;
            continue;
        }
        if (!text.isEmpty())
            text += parts[i].join == Join::line && !skipped ? u"\n" : u"\n\n";
        text += lines;
        skipped = false;
    }
    if (!text.isEmpty())
        text += u"\n\f";
    if (!tsv)
        return text;
    QString table = TSV_HEADER + QStringLiteral("\n1\t1\t0\t0\t0\t0\t0\t0\t%1\t%2\t-1\t\n")
                                     .arg(whole.width())
                                     .arg(whole.height());
    int blocks = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        append_rows(table, split_output(outputs[i], true).tsv,
                    parts[i].rect.topLeft() - QPoint(PAD_BORDER, PAD_BORDER), blocks);
    return table + text;
}

// Takes over the waiting processes, which get no image until start. A max_processes of 0 or less
// leaves the count to parallel_processes.
PartedRun::PartedRun(QString program, GreyImage image, QStringList options, TimeLimit limit,
                     std::vector<std::unique_ptr<QProcess>> waiting, int max_processes,
                     QObject* parent)
    : QObject(parent)
    , program(std::move(program))
    , image(std::move(image))
    , options(std::move(options))
    , limit(std::move(limit))
    , waiting(std::move(waiting))
    , max_processes(max_processes) {}

PartedRun::~PartedRun() {
    over = true;
    end_all();
}

void PartedRun::start() {
    const QRect whole(0, 0, image.width, image.height);
    const std::int64_t pixels = std::int64_t{image.width} * image.height;
    const std::optional<PageLayout> layout = layout_for(options);
    const int processes = max_processes > 0 ? max_processes : parallel_processes(pixels);
    if (pixels < PARALLEL_MIN_PIXELS || !layout || processes <= 1)
        parts = {Part{whole, Join::paragraph, 0}};
    else
        parts = find_parts(image, {processes, MIN_PART_COST, *layout});
    // Sized before any run exists, as on_run_finished stores by index.
    outputs.resize(parts.size());
    try {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const QByteArray pgm =
                encode_pgm(parts.size() == 1 ? image : part_image(image, parts[i].rect));
            std::unique_ptr<QProcess> process;
            // Waiting processes that have ended meanwhile are disposed of and the next is tried; a
            // new one starts only when none is left. They get nothing but the image here, so they
            // must have been started with these same options.
            while (!process && !waiting.empty()) {
                process = std::move(waiting.back());
                waiting.pop_back();
                if (process->state() != QProcess::Running)
                    end_tesseract(std::move(process));
            }
            if (!process)
                process = start_tesseract(program, options);
            runs.push_back(
                std::make_unique<TesseractRun>(std::move(process), pgm, limit(pgm.size())));
            TesseractRun* const run = runs.back().get();
            connect(run, &TesseractRun::finished, this,
                    [this, i](const QString& output) { on_run_finished(i, output); });
            connect(run, &TesseractRun::failed, this, &PartedRun::fail);
        }
    } catch (const OcrUnavailableError& error) {
        // One process could not be started, so the runs already begun are ended too. The signal
        // waits for the event loop, so that start returns before failed is emitted; with this as
        // the timer's context, it is dropped if the object is gone by then.
        const Failure failure{FailureKind::unavailable, QString::fromUtf8(error.what())};
        over = true;
        end_all();
        QTimer::singleShot(0, this, [this, failure] { Q_EMIT failed(failure); });
    }
    if (!runs.empty())
        first_process = runs.front()->pid();
    for (auto& left : waiting)
        end_tesseract(std::move(left));
    waiting.clear();
}

qint64 PartedRun::running_pid() const {
    // Entries are null once their run has finished, so this finds the first part still being read.
    for (const auto& run : runs)
        if (run && !over)
            return run->pid();
    return 0;
}

void PartedRun::cancel() {
    over = true;
    end_all();
}

// A run that has emitted goes once the event loop is back.
void PartedRun::on_run_finished(std::size_t index, const QString& output) {
    // release leaves a null entry, so the other runs keep their index; the run is not deleted on
    // the spot because its own signal is still being delivered.
    if (TesseractRun* const ended = runs[index].release())
        ended->deleteLater();
    if (over)
        return;
    outputs[index] = output;
    ++done;
    Q_EMIT progressed(done, part_count());
    if (done < part_count())
        return;
    over = true;
    Q_EMIT finished(join_outputs(outputs, parts, QSize(image.width, image.height),
                                 options.contains(QStringLiteral("tsv"))));
}

void PartedRun::fail(const Failure& failure) {
    // The failed run is taken out of the list first, or end_all would destroy it in the middle of
    // its own signal.
    for (auto& run : runs)
        if (run.get() == sender())
            run.release()->deleteLater();
    if (over)
        return;
    over = true;
    end_all();
    Q_EMIT failed(failure);
}

// Destroying a run kills and reaps its process.
void PartedRun::end_all() {
    runs.clear();
    for (auto& left : waiting)
        end_tesseract(std::move(left));
    waiting.clear();
}

} // namespace ocr_engine
