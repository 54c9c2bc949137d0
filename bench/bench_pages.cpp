// Large pages from the image to the text: one Tesseract process on the
// whole page against the parallel road (cut into parts, read at once), side
// by side, with the character error rate of each, the processes used and
// the peak memory of one of them. A 760 x 120 crop is the small-crop control.
// With --budget: time and error rate against the enlargement factor.
//
// Every run is a fresh child process of this one, so that its children's
// peak memory is its own. One process stands waiting, its model loaded, as
// the window has one from the moment a selection opens.
//
// Run by hand: OMP_THREAD_LIMIT=1 QT_QPA_PLATFORM=offscreen build/default/bin/bench_pages [runs]
#include "bench_support.h"
#include "bench_tesseract.h"
#include "ocr_engine/engine.h"
#include "ocr_engine/layout.h"
#include "ocr_engine/parted_run.h"
#include "ocr_engine/pipeline.h"
#include "ocr_engine/reading_plan.h"
#include "pages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace ocr_engine;
using bench_support::median;

namespace {

struct PageCase {
    const char* name;
    QSize size;
    int pixel_size;
    int columns;
    QRect crop; // of the page, or the whole page when empty
};

const PageCase PAGES[] = {
    {"1600 x 900, 14 px prose", {1600, 900}, 14, 1, {}},
    {"1600 x 900, two columns", {1600, 900}, 14, 2, {}},
    {"3840 x 2160, 15 px", {3840, 2160}, 15, 1, {}},
    {"760 x 120 crop (control)", {1600, 900}, 14, 1, QRect(30, 30, 760, 120)},
};

bench_support::Page render(const PageCase& page, int first_word = 0) {
    bench_support::Page rendered =
        bench_support::prose_page(page.size, page.pixel_size, page.columns, first_word);
    if (page.crop.isEmpty())
        return rendered;
    // The crop's own lines, as one process reads them, are its reference.
    rendered.image = rendered.image.copy(page.crop);
    rendered.text.clear();
    return rendered;
}

// The pipeline's image for the crop, at the factor given (0: the pipeline's).
GreyImage sent_image(const QImage& image, int factor) {
    if (factor == 0)
        return preprocess(image_from_qimage(image));
    const GreyImage grey = to_grey(image_from_qimage(image));
    return pad_with_background(factor == 1 ? grey : lanczos_enlarge(grey, factor), PAD_BORDER);
}

QString tesseract_program() {
    const QString chosen = qEnvironmentVariable("TESSERACT_CMD");
    return chosen.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("tesseract")) : chosen;
}

long children_peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// One timed reading in this process; prints "ms peak-kb parts megapixels"
// and the text after it. The clock starts at the release: the image in hand.
int child(int page_index, bool parallel, int first_word) {
    const bench_support::Page rendered = render(PAGES[page_index], first_word);
    const QString program = tesseract_program();
    // One process: the grey page at its own size, with the border, as the
    // pipeline sent a crop this wide before the factor followed the text.
    // The control is enlarged three times, as it was.
    const int before = PAGES[page_index].crop.isEmpty() ? 1 : 3;
    // In parts: what the engine sends for the first pass.
    const GreyImage sent = sent_image(rendered.image, parallel ? 0 : before);
    QElapsedTimer timer;
    QString text;
    int parts = 1;
    if (parallel) {
        // The engine's own wait is part of the figure: the clock starts
        // after its process has loaded, as at a release.
        Engine engine;
        engine.prestart_tesseract();
        QThread::msleep(600);
        timer.start();
        const std::unique_ptr<Recognition> job(engine.recognise(rendered.image));
        QObject::connect(job.get(), &Recognition::progressed,
                         [&](int, int total) { parts = total; });
        QObject::connect(job.get(), &Recognition::finished, [&](const QString& done) {
            text = done;
            QCoreApplication::quit();
        });
        QObject::connect(job.get(), &Recognition::failed, [&](const Failure& failure) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(failure.message));
            std::exit(1);
        });
        QCoreApplication::exec();
    } else {
        std::vector<std::unique_ptr<QProcess>> waiting;
        waiting.push_back(bench_tesseract::start_tesseract(program, first_pass_options()));
        QThread::msleep(600);
        timer.start();
        PartedRun pass(program, sent_image(rendered.image, before), first_pass_options(),
                       time_limit_for, std::move(waiting), 1);
        QObject::connect(&pass, &PartedRun::finished, [&](const QString& output) {
            text = parse_tesseract_output(output).text.trimmed();
            QCoreApplication::quit();
        });
        QObject::connect(&pass, &PartedRun::failed, [&](const Failure& failure) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(failure.message));
            std::exit(1);
        });
        pass.start();
        QCoreApplication::exec();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%.1f %ld %d %.2f\n%s", ms, children_peak_kb(), parts,
                double(sent.width) * sent.height / 1e6, qPrintable(text));
    return 0;
}

struct Reading {
    double ms = 0;
    long peak_kb = 0;
    int parts = 0;
    double megapixels = 0;
    QString text;
};

Reading run_child(int page_index, bool parallel, int first_word = 0) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), QString::number(page_index),
                   parallel ? QStringLiteral("parallel") : QStringLiteral("one"),
                   QString::number(first_word)});
    process.waitForFinished(-1);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype line_end = output.indexOf(u'\n');
    const QStringList figures = output.left(line_end).split(u' ');
    if (process.exitCode() != 0 || figures.size() != 4) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return {figures[0].toDouble(), figures[1].toLong(), figures[2].toInt(), figures[3].toDouble(),
            output.sliced(line_end + 1)};
}

struct Measured {
    double median_ms;
    Reading last;
};

Measured measure(int page_index, bool parallel, int runs) {
    std::vector<double> times;
    Reading reading;
    for (int i = 0; i < runs; ++i) {
        reading = run_child(page_index, parallel);
        times.push_back(reading.ms);
    }
    return {median(times), reading};
}

void compare_roads(int runs) {
    std::printf("Release to text, medians of %d (one process: the whole page as today; "
                "parallel: cut and read at once; %d cores)\n\n",
                runs, QThread::idealThreadCount());
    std::printf("%-26s %9s %9s %7s %5s %8s %8s %9s %9s\n", "page", "one ms", "par ms", "ratio",
                "parts", "one CER", "par CER", "one MB", "part MB");
    for (int p = 0; p < int(std::size(PAGES)); ++p) {
        const bench_support::Page page = render(PAGES[p]);
        const Measured one = measure(p, false, runs);
        const Measured parallel = measure(p, true, runs);
        // The control has no drawn reference: one process's reading is it.
        const QString reference = page.text.isEmpty() ? one.last.text : page.text;
        std::printf("%-26s %9.0f %9.0f %6.2fx %5d %8.5f %8.5f %9.0f %9.0f%s\n", PAGES[p].name,
                    one.median_ms, parallel.median_ms, parallel.median_ms / one.median_ms,
                    parallel.last.parts,
                    bench_support::character_error_rate(one.last.text, reference),
                    bench_support::character_error_rate(parallel.last.text, reference),
                    double(one.last.peak_kb) / 1024, double(parallel.last.peak_kb) / 1024,
                    one.last.text == parallel.last.text ? "  same text" : "");
        std::fflush(stdout);
    }
}

// A page's CER moves by a character or two with any change of the image
// (a border, a cut); over several pages with other text it settles.
void error_rate_over_variants() {
    const int first_words[] = {0, 7, 19, 31, 53, 97};
    std::printf("\nCER over %zu pages each, the prose beginning at another word\n\n",
                std::size(first_words));
    std::printf("%-26s %8s %8s\n", "page", "one CER", "par CER");
    for (int p = 0; p < 2; ++p) {
        double one = 0;
        double parallel = 0;
        double length = 0;
        for (const int first : first_words) {
            const QString reference = render(PAGES[p], first).text;
            const double size = double(reference.simplified().size());
            one += size *
                   bench_support::character_error_rate(run_child(p, false, first).text, reference);
            parallel += size * bench_support::character_error_rate(run_child(p, true, first).text,
                                                                   reference);
            length += size;
        }
        std::printf("%-26s %8.5f %8.5f\n", PAGES[p].name, one / length, parallel / length);
        std::fflush(stdout);
    }
}

void factor_study() {
    struct Study {
        QSize size;
        int pixel_size;
    };
    const Study studies[] = {{{1600, 900}, 11},  {{1600, 900}, 13},  {{1600, 900}, 16},
                             {{3840, 2160}, 11}, {{3840, 2160}, 13}, {{3840, 2160}, 16}};
    std::printf("Against the enlargement factor, one run each: one process at x1 (today's "
                "road for these widths), then the parallel road\n\n");
    std::printf("%-18s %-9s %6s %8s %9s %8s %6s\n", "page", "road", "factor", "MP sent", "ms",
                "CER", "parts");
    for (const Study& study : studies) {
        const int largest = study.size.width() > 2000 ? 3 : 4;
        for (int factor = 0; factor <= largest; ++factor) {
            const bool parallel = factor > 0;
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--study"), QString::number(study.size.width()),
                           QString::number(study.size.height()), QString::number(study.pixel_size),
                           QString::number(std::max(factor, 1)),
                           parallel ? QStringLiteral("parallel") : QStringLiteral("one")});
            process.waitForFinished(-1);
            std::printf("%4d x %4d, %2d px %-9s %6d %s", study.size.width(), study.size.height(),
                        study.pixel_size, parallel ? "parallel" : "one", std::max(factor, 1),
                        process.readAllStandardOutput().constData());
            std::fflush(stdout);
        }
    }
}

// One reading of the study: prints "MP ms CER parts".
int study_child(QSize size, int pixel_size, int factor, bool parallel) {
    const bench_support::Page page = bench_support::prose_page(size, pixel_size);
    const QString program = tesseract_program();
    std::vector<std::unique_ptr<QProcess>> waiting;
    waiting.push_back(bench_tesseract::start_tesseract(program, first_pass_options()));
    QThread::msleep(600);
    QElapsedTimer timer;
    timer.start();
    const GreyImage sent = sent_image(page.image, factor);
    PartedRun pass(program, sent, first_pass_options(), time_limit_for, std::move(waiting),
                   parallel ? 0 : 1);
    QString text;
    QObject::connect(&pass, &PartedRun::finished, [&](const QString& output) {
        text = parse_tesseract_output(output).text;
        QCoreApplication::quit();
    });
    QObject::connect(&pass, &PartedRun::failed, [&](const Failure&) { QCoreApplication::quit(); });
    pass.start();
    QCoreApplication::exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%8.1f %9.0f %8.5f %6d\n", double(sent.width) * sent.height / 1e6, ms,
                bench_support::character_error_rate(text, page.text), pass.part_count());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return child(std::atoi(argv[2]), std::strcmp(argv[3], "parallel") == 0, std::atoi(argv[4]));
    if (argc == 7 && std::strcmp(argv[1], "--study") == 0)
        return study_child({std::atoi(argv[2]), std::atoi(argv[3])}, std::atoi(argv[4]),
                           std::atoi(argv[5]), std::strcmp(argv[6], "parallel") == 0);
    if (argc == 2 && std::strcmp(argv[1], "--budget") == 0) {
        factor_study();
        return 0;
    }
    compare_roads(argc > 1 ? std::max(1, std::atoi(argv[1])) : 3);
    error_rate_over_variants();
    return 0;
}
