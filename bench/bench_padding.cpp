// What a border of the image's own background does for tight selections:
// the character error rate over rendered crops whose text touches one, two
// or all four edges, for several border widths side by side, the same for
// the images the recognition tests and bench_ocr use, and the time the
// border costs.
//
// Run by hand: QT_QPA_PLATFORM=offscreen build/default/bin/bench_padding [runs] [time]
// (runs of the time table, 0 leaves it out; "time" gives the time table only;
// "dump FOLDER" writes the time table's images as Tesseract gets them, with
// and without the border, for counting Tesseract's instructions under
// valgrind where the machine is too busy for clean timings)
#include "bench_support.h"
#include "bench_tesseract.h"
#include "ocr_engine/pipeline.h"
#include "pages.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

using namespace ocr_engine;
using namespace bench_tesseract;
using bench_support::elapsed_ms;
using bench_support::median;

namespace {

// Widths in pixels of the enlarged image. The first entry must stay 0, since print_changes takes
// column 0 as the reading without a border, and PAD_BORDER must be among the entries, since main
// looks up its index here.
constexpr int BORDERS[] = {0, 2, 4, 6, 10, 16};
constexpr std::size_t WORKERS = 6;

// One bit per edge, so that a set of touching edges fits in one int: top and left together are 1 |
// 4 = 5. tight_crop tests the bits one by one.
enum Edge { TOP = 1, BOTTOM = 2, LEFT = 4, RIGHT = 8 };

struct EdgeSet {
    const char* name;
    int edges;
};
constexpr EdgeSet EDGE_SETS[] = {{"top", TOP},
                                 {"bottom", BOTTOM},
                                 {"top+left", TOP | LEFT},
                                 {"bottom+right", BOTTOM | RIGHT},
                                 {"all four", TOP | BOTTOM | LEFT | RIGHT}};

const char* const SENTENCES[] = {
    "The committee met on Tuesday to review the budget for the coming year.",
    "Please return the signed forms before Friday afternoon.",
    "Quarterly figures show steady growth in every region we serve.",
    "Join us at 9:30 in Room 204 for the design review of the new plant.",
    "Typical yields were higher than expected, just as Joyce predicted.",
};

struct Theme {
    const char* name;
    QColor ink;
    QColor paper;
};
// The first theme also serves by itself, for the pangram row in existing_cases and for the timed
// crops, so reordering the themes changes those images too.
const Theme THEMES[] = {{"dark on light", QColor(0x1e, 0x23, 0x28), Qt::white},
                        {"light on dark", QColor(0xe8, 0xe8, 0xe8), QColor(0x20, 0x22, 0x25)}};

// One image to recognise. Cases with the same group share a row of the error table, and the
// reference is the text that a perfect reading would give, with single spaces between words.
struct Case {
    QString group;
    QString reference;
    QImage image;
};

// The text rendered on a roomy canvas, then cut to its ink: flush on the
// touching edges, `loose` pixels away from the others.
QImage tight_crop(const QString& text, const QString& family, int pixel_size, const Theme& theme,
                  int edges, int loose) {
    QFont font(family);
    font.setPixelSize(pixel_size);
    const QFontMetrics metrics(font);
    // Two font sizes of paper on each side leave room for glyphs that reach past their advance
    // width, and for the loose margin, which callers keep to one font size at most.
    const int margin = 2 * pixel_size;
    QImage canvas(metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 2 * margin,
                  QImage::Format_RGB32);
    canvas.fill(theme.paper);
    {
        // The block ends the painter before the pixels are scanned, so the drawing is complete by
        // then.
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(theme.ink);
        painter.drawText(margin, margin + metrics.ascent(), text);
    }
    // QColor::rgb gives an opaque value, and the canvas was filled with that same colour, so whole
    // pixels can be compared. Any difference counts as ink, which includes the faint pixels of
    // smoothed glyph edges.
    const QRgb paper = theme.paper.rgb();
    // Starts as a null rectangle, which the union ignores, so the first ink pixel sets the box and
    // later ones only widen it.
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (line[x] != paper)
                ink |= QRect(x, y, 1, 1);
        }
    }
    // Left and top move outwards by a negative amount, right and bottom by a positive one, and a
    // touching edge does not move. For top+left with 3 loose pixels, an ink box of 100x10 gives a
    // crop of 103x13 that starts at the ink's own corner.
    return canvas.copy(ink.adjusted(edges & LEFT ? 0 : -loose, edges & TOP ? 0 : -loose,
                                    edges & RIGHT ? 0 : loose, edges & BOTTOM ? 0 : loose));
}

// Dark text with a margin of its size, as the recognition tests draw it.
QImage roomy_text(const QString& text, int pixel_size, const Theme& theme) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixel_size);
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 2 * pixel_size,
                 metrics.height() + 2 * pixel_size, QImage::Format_RGB32);
    image.fill(theme.paper);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(theme.ink);
    painter.drawText(pixel_size, pixel_size + metrics.ascent(), text);
    return image;
}

// The self-test's own image.
QImage selftest_image() {
    QImage image(760, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // This size is in points, unlike the pixel sizes elsewhere, so the glyph height depends on the
    // screen's logical resolution. Where the family is not installed, Qt substitutes another font.
    painter.setFont(QFont(QStringLiteral("Segoe UI"), 12));
    painter.drawText(image.rect(), Qt::AlignCenter,
                     QStringLiteral("The quick brown fox jumps over 42 lazy dogs."));
    return image;
}

// bench_ocr's page and the words on it that are whole: each line runs on
// past the page's right edge, so the reference is what fits.
Case report_page_case(QSize size) {
    // The same area as bench_ocr's render_page, so its bottom() equals the page height. The limit
    // on baselines further down relies on that.
    const QRect area(0, 10, size.width(), size.height() - 9);
    Case c{QStringLiteral("bench_ocr page"), {}, bench_support::report_page(size, area, 3)};
    QFont font(QStringLiteral("DejaVu Sans"));
    // The reference is worked out from font metrics and not read back from the page, so it holds
    // only while family, size, text and line step agree with what report_page draws.
    font.setPixelSize(15);
    const QFontMetrics metrics(font);
    const QStringList words =
        QStringLiteral("The quarterly report shows steady growth in every region we serve. ")
            .repeated(3)
            .split(u' ', Qt::SkipEmptyParts);
    QString visible;
    // Adds words until the next one would make the line wider than the area less 8 pixels, 292 on
    // a page 300 wide. The word that would be cut is left out, along with everything after it.
    for (const QString& word : words) {
        const QString longer = visible.isEmpty() ? word : visible + u' ' + word;
        if (metrics.horizontalAdvance(longer) > area.width() - 8)
            break;
        visible = longer;
    }
    const int step = metrics.lineSpacing() + 4;
    QStringList lines;
    // One copy of the visible words for each baseline on the page. On a page 80 high with a line
    // spacing of 18, say, the step is 22 and baselines fall at 32 and 54; the next, 76, is not
    // below 75, so the reference has two lines.
    for (int y = area.top() + step; y < area.bottom() - 5; y += step)
        lines << visible;
    c.reference = lines.join(u' ');
    // The size in the name gives each page a row of its own in the error table.
    c.group += QStringLiteral(" %1x%2").arg(size.width()).arg(size.height());
    return c;
}

std::vector<Case> tight_cases() {
    std::vector<Case> cases;
    const QString families[] = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Liberation Serif")};
    // Runs on through all the loops to deal out the sentences in turn. A font family takes 5 sizes
    // x 2 themes x 2 margins = 20 cases, a multiple of the 5 sentences, so matching cases of
    // different families and edge sets get the same text and their error rates compare fairly. In
    // all there are 300 cases, or 1800 recognitions over six borders.
    int n = 0;
    for (const EdgeSet& set : EDGE_SETS)
        for (const QString& family : families)
            for (const int size : {11, 12, 13, 14, 16})
                for (const Theme& theme : THEMES)
                    // Snug on the other sides, or with room there as a
                    // drag that only overshoots one way leaves it.
                    for (const int loose : {3, size}) {
                        const QString text =
                            QString::fromLatin1(SENTENCES[n++ % std::size(SENTENCES)]);
                        cases.push_back({QString::fromLatin1(set.name), text,
                                         tight_crop(text, family, size, theme, set.edges, loose)});
                    }
    return cases;
}

std::vector<Case> existing_cases() {
    std::vector<Case> cases;
    const QString sentence = QStringLiteral("Quarterly figures show steady growth");
    for (const int size : {11, 14, 20, 36})
        for (const Theme& theme : THEMES)
            cases.push_back({QStringLiteral("recognition test rows"), sentence,
                             roomy_text(sentence, size, theme)});
    const QString wizards = QStringLiteral("The five boxing wizards jump quickly over lazy dogs");
    cases.push_back(
        {QStringLiteral("recognition test rows"), wizards, roomy_text(wizards, 28, THEMES[0])});
    cases.push_back({QStringLiteral("self-test image"),
                     QStringLiteral("The quick brown fox jumps over 42 lazy dogs."),
                     selftest_image()});
    // bench_ocr's sizes without the largest, 1920x1080, which appears only among the timed images.
    for (const QSize size : {QSize(300, 80), QSize(760, 120), QSize(1200, 700)})
        cases.push_back(report_page_case(size));
    return cases;
}

// The bytes Tesseract gets, with a chosen border.
QByteArray prepared(const QImage& image, int border) {
    // The border goes on after the enlargement, so its width counts in Tesseract's pixels: at an
    // upscale factor of 3, a border of 6 corresponds to 2 pixels of the selection.
    const GreyImage grey = to_grey(image_from_qimage(image));
    const GreyImage big = lanczos_enlarge(grey, upscale_factor(grey.width, grey.height));
    return encode_pgm(pad_with_background(big, border));
}

// One run; without options the pipeline's retry with --psm 6 follows a blank
// result, as in a recognition.
QString recognise(const QString& program, const QByteArray& pgm, const QStringList& options = {}) {
    // The retry passes options, and a call with options never retries, so the recursion stops
    // after a second run at most. Line breaks and runs of spaces become single spaces at the end,
    // which is the form the references have.
    const auto process = start_tesseract(program, options);
    hand_image(*process, pgm);
    QString text = finish_tesseract(*process);
    if (options.isEmpty() && text.trimmed().isEmpty())
        return recognise(program, pgm, {QStringLiteral("--psm"), QStringLiteral("6")});
    return text.simplified();
}

// errors[case][border]: edit distance of each recognition to its reference.
// Several Tesseracts run at once: while one run's wait runs the event loop,
// the others are fed and their output gathered.
std::vector<std::vector<int>> measure(const QString& program, const std::vector<Case>& cases,
                                      std::vector<std::vector<QString>>& texts) {
    // Jobs number the case and border pairs, with the border changing fastest. Job 20 is case 20 /
    // 6 = 3 with border index 20 % 6 = 2, which is 4 pixels.
    const std::size_t borders = std::size(BORDERS);
    const std::size_t jobs = cases.size() * borders;
    // Full size from the start, so that each result can be stored by its job number.
    std::vector<std::vector<int>> errors(cases.size(), std::vector<int>(borders));
    texts.assign(cases.size(), std::vector<QString>(borders));
    struct Running {
        std::size_t job;
        // Kept after the image has been handed over, because a blank result needs a second run on
        // the same bytes.
        QByteArray pgm;
        std::unique_ptr<QProcess> process;
    };
    std::deque<Running> running;
    std::size_t next = 0;
    // Callers must check that a job is left, since this indexes the cases without looking. The
    // image is prepared here, on the calling thread; only the Tesseract processes run side by
    // side.
    const auto launch = [&] {
        Running r{next, prepared(cases[next / borders].image, BORDERS[next % borders]), {}};
        r.process = start_tesseract(program, {});
        hand_image(*r.process, r.pgm);
        running.push_back(std::move(r));
        ++next;
    };
    while (next < jobs && running.size() < WORKERS)
        launch();
    while (!running.empty()) {
        // Takes the oldest run first. A later one that ends sooner stays in the queue until its
        // turn, which costs no correctness because its job number travels with it.
        Running r = std::move(running.front());
        running.pop_front();
        QString text = finish_tesseract(*r.process);
        // The retry runs to its end here and does not join the queue. Its first process has
        // finished and no replacement has been launched yet, so there are still no more than
        // WORKERS at work.
        if (text.trimmed().isEmpty())
            text = recognise(program, r.pgm, {QStringLiteral("--psm"), QStringLiteral("6")});
        const std::size_t c = r.job / borders;
        const std::size_t b = r.job % borders;
        texts[c][b] = text.simplified();
        errors[c][b] = bench_support::edit_distance(texts[c][b], cases[c].reference);
        if (next < jobs)
            launch();
    }
    return errors;
}

void print_cer_table(const char* title, const std::vector<Case>& cases,
                     const std::vector<std::vector<int>>& errors) {
    std::printf("\n%s: character error rate %% (edit distance / reference length)\n", title);
    std::printf("%-28s %5s", "group", "cases");
    for (const int border : BORDERS)
        std::printf(" %6dpx", border);
    std::printf("\n");
    // The map prints its groups in sorted order. The tilde sorts after ASCII letters, which puts
    // the row for all cases last.
    std::map<QString, std::vector<std::size_t>> groups;
    for (std::size_t c = 0; c < cases.size(); ++c)
        groups[cases[c].group].push_back(c);
    groups[QStringLiteral("~ all")] = {};
    for (std::size_t c = 0; c < cases.size(); ++c)
        groups[QStringLiteral("~ all")].push_back(c);
    for (const auto& [group, members] : groups) {
        std::printf("%-28s %5zu", qPrintable(group), members.size());
        for (std::size_t b = 0; b < std::size(BORDERS); ++b) {
            // Errors and lengths are summed before dividing, so long references weigh more than
            // short ones. With 5 errors in 50 characters and none in 450, the rate is 5 / 500 =
            // 1.00%, not the 5.00% that averaging the two rates would give.
            long wrong = 0;
            long length = 0;
            for (const std::size_t c : members) {
                wrong += errors[c][b];
                length += cases[c].reference.size();
            }
            std::printf(" %8.2f", 100.0 * static_cast<double>(wrong) / static_cast<double>(length));
        }
        std::printf("\n");
    }
}

// The cases the chosen border reads differently from no border at all.
void print_changes(const std::vector<Case>& cases, const std::vector<std::vector<int>>& errors,
                   const std::vector<std::vector<QString>>& texts, std::size_t chosen) {
    int worse = 0;
    int better = 0;
    int same_text = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        // Counted before the skip below, since equal error counts do not mean equal text. A case
        // that is misread differently but with as many errors lands in none of the three totals,
        // so they need not add up to the number of cases.
        same_text += texts[c][chosen] == texts[c][0] ? 1 : 0;
        if (errors[c][chosen] == errors[c][0])
            continue;
        (errors[c][chosen] < errors[c][0] ? better : worse) += 1;
        std::printf("  %s %s %dx%d, %d -> %d errors\n    without: %s\n    with:    %s\n",
                    errors[c][chosen] < errors[c][0] ? "better" : "WORSE",
                    qPrintable(cases[c].group), cases[c].image.width(), cases[c].image.height(),
                    errors[c][0], errors[c][chosen], qPrintable(texts[c][0]),
                    qPrintable(texts[c][chosen]));
    }
    std::printf("  with %dpx: %d cases better, %d worse, %d read exactly as without, of %zu\n",
                BORDERS[chosen], better, worse, same_text, cases.size());
}

// Turns a missing reading into 0, so that print_time_table can subtract without a check.
double children_cpu_ms() {
    return bench_support::children_cpu_ms().value_or(0.0);
}

std::vector<QImage> timed_images() {
    const Theme& theme = THEMES[0];
    // Two small crops whose text touches only the top edge, then two of bench_ocr's pages. The
    // heights 111 and 1071 are the page heights less 9, as in render_page.
    return {tight_crop(QString::fromLatin1(SENTENCES[0]), QStringLiteral("DejaVu Sans"), 11, theme,
                       TOP, 3),
            tight_crop(QString::fromLatin1(SENTENCES[0]), QStringLiteral("Liberation Serif"), 16,
                       theme, TOP, 16),
            bench_support::report_page({760, 120}, QRect(0, 10, 760, 111), 3),
            bench_support::report_page({1920, 1080}, QRect(0, 10, 1920, 1071), 3)};
}

void dump_timed_images(const QString& folder) {
    for (const QImage& image : timed_images()) {
        for (const int border : {0, PAD_BORDER}) {
            // The name holds only size and border, so two timed images of equal size would
            // overwrite each other. QFile creates no folders, and a file that cannot be opened is
            // skipped, so the folder must exist beforehand.
            QFile file(QStringLiteral("%1/%2x%3-%4px.pgm")
                           .arg(folder)
                           .arg(image.width())
                           .arg(image.height())
                           .arg(border));
            if (file.open(QIODevice::WriteOnly))
                file.write(prepared(image, border));
        }
    }
}

void print_time_table(const QString& program, int runs) {
    std::printf("\nTime: preprocessing and one Tesseract run, without and with the %dpx border, "
                "%d interleaved runs, medians in ms;\nwall time, and Tesseract's CPU time, which "
                "other work on the machine disturbs less\n",
                PAD_BORDER, runs);
    std::printf("%-12s %9s %9s %7s | %9s %9s %7s | %9s %7s\n", "size", "wall", "padded", "ratio",
                "cpu", "padded", "ratio", "pad only", "share");
    for (const QImage& image : timed_images()) {
        std::vector<double> plain, padded, plain_cpu, padded_cpu, pad_only;
        // Worked out once and untimed, as input for the measurement of the border alone. The timed
        // recognitions start again from the original image.
        const GreyImage grey = to_grey(image_from_qimage(image));
        const GreyImage big = lanczos_enlarge(grey, upscale_factor(grey.width, grey.height));
        const auto timed = [&](int border, std::vector<double>& wall, std::vector<double>& cpu) {
            // The CPU difference covers child processes only, so preprocessing shows in the wall
            // time but not here. If the text comes back blank, the second Tesseract run counts in
            // both figures.
            const double before = children_cpu_ms();
            wall.push_back(elapsed_ms([&] { recognise(program, prepared(image, border)); }));
            cpu.push_back(children_cpu_ms() - before);
        };
        for (int i = 0; i < runs; ++i) {
            // Alternating which goes first, so that neither always meets a
            // warm or a cold cache.
            if (i % 2) {
                timed(0, plain, plain_cpu);
                timed(PAD_BORDER, padded, padded_cpu);
            } else {
                timed(PAD_BORDER, padded, padded_cpu);
                timed(0, plain, plain_cpu);
            }
            // Timed by itself because the border's cost could vanish in the variation between
            // whole recognitions. The share column sets it against the wall time without a border:
            // 0.2 ms in 100 ms is 0.20%.
            pad_only.push_back(elapsed_ms([&] { pad_with_background(big, PAD_BORDER); }));
        }
        std::printf("%5dx%-6d %9.1f %9.1f %7.3f | %9.1f %9.1f %7.3f | %9.3f %6.2f%%\n",
                    image.width(), image.height(), median(plain), median(padded),
                    median(padded) / median(plain), median(plain_cpu), median(padded_cpu),
                    median(padded_cpu) / median(plain_cpu), median(pad_only),
                    100.0 * median(pad_only) / median(plain));
    }
}

} // namespace

int main(int argc, char** argv) {
    const QGuiApplication app(argc, argv);
    // The lower bound is 0 here, not 1, because 0 is the request to leave out the time table. Text
    // that is no number also becomes 0.
    const int runs = argc > 1 ? std::max(0, std::atoi(argv[1])) : 9;
    Engine engine;
    EngineTestAccess::configure(engine);
    const QString program = EngineTestAccess::tesseract_program(engine);
    // An index into BORDERS, not a width. It selects the error and text column that print_changes
    // compares with column 0. A PAD_BORDER missing from the list would give an index one past the
    // end, so the two must be changed together.
    const auto chosen = static_cast<std::size_t>(
        std::find(std::begin(BORDERS), std::end(BORDERS), PAD_BORDER) - std::begin(BORDERS));
    std::printf("Tesseract: %s; borders in pixels as Tesseract sees them\n", qPrintable(program));
    if (argc > 2 && std::strcmp(argv[2], "time") == 0) {
        print_time_table(program, runs);
        return 0;
    }
    // The run count must still come first on the command line, although this mode makes no use of
    // it.
    if (argc > 3 && std::strcmp(argv[2], "dump") == 0) {
        dump_timed_images(QString::fromLocal8Bit(argv[3]));
        return 0;
    }

    const std::vector<Case> tight = tight_cases();
    std::vector<std::vector<QString>> tight_texts;
    // measure fills the texts as well as the errors, so it has to run before either table. Both
    // are indexed like the cases, whose order must not change in between.
    const auto tight_errors = measure(program, tight, tight_texts);
    print_cer_table("Tight crops (3 fonts, 11-16 px, both themes)", tight, tight_errors);
    print_changes(tight, tight_errors, tight_texts, chosen);

    const std::vector<Case> existing = existing_cases();
    std::vector<std::vector<QString>> existing_texts;
    const auto existing_errors = measure(program, existing, existing_texts);
    print_cer_table("Images of the recognition tests and bench_ocr", existing, existing_errors);
    print_changes(existing, existing_errors, existing_texts, chosen);
    // The pages' lines run past their right edge, and Tesseract reads the
    // larger one column by column: their references are rough, their
    // errors the same with and without the border.
    for (std::size_t c = 0; c < existing.size(); ++c)
        if (existing_errors[c][chosen] > 0 && existing[c].reference.size() < 200)
            std::printf("  %s, %d errors either way:\n    read:      %s\n    reference: %s\n",
                        qPrintable(existing[c].group), existing_errors[c][chosen],
                        qPrintable(existing_texts[c][chosen]), qPrintable(existing[c].reference));

    if (runs > 0)
        print_time_table(program, runs);
    return 0;
}
