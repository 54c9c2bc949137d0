// Character error rate of the recognition pipeline on rendered screens with
// known text (tables, list dialogs, forms, prose columns, paragraphs, code,
// tight crops; light, dark and coloured themes), before and after the
// enlargement by text height and the second readings, side by side in one
// run, with the median time per image and the runs each needed.
//
// "before" is the pipeline as it was: the factor by the crop's longest side,
// a border of the edge median, page segmentation mode 3, and mode 6 after
// an empty result, its runs waited for here. "after" is the engine's
// recognition job, as the window starts it (without a pre-started process,
// like "before").
//
// Run by hand:
//   QT_QPA_PLATFORM=offscreen OMP_THREAD_LIMIT=1 build/default/bin/bench_accuracy
//       [--workers N] [--kind KIND] [--show] [--borders] [--dump FOLDER]
// --show prints every case whose error rate changed or stays above 0.05,
// with both readings;
// --borders compares the two border levels instead, on every case cut to
// its ink (0 to 2 pixels left);
// --dump writes the case images and their texts to FOLDER and stops.
#include "bench_support.h"
#include "ocr_engine/engine.h"
#include "ocr_engine/layout.h"
#include "ocr_engine/pipeline.h"
#include "ocr_engine/reading_plan.h"
#include "ocr_engine/recognition.h"
#include "ocr_engine/text_height.h"
#include "rendered_cases.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>

using namespace ocr_engine;
using rendered_cases::Case;

namespace {

QString program;

// One run, waited for here: the benchmark is its own top level.
QString run_tesseract(const QByteArray& pgm, const QStringList& options) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT")))
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program,
                  QStringList{QStringLiteral("stdin"), QStringLiteral("stdout")} + options);
    process.waitForStarted(-1);
    process.write(pgm);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Result {
    QString text;
    double ms = 0;
    QString passes; // e.g. "3@4 4@4"
};

Result before(const QImage& image) {
    QElapsedTimer timer;
    timer.start();
    const GreyImage grey = to_grey(image_from_qimage(image));
    const int factor = upscale_factor(grey.width, grey.height);
    const QByteArray pgm =
        encode_pgm(pad_with_background(lanczos_enlarge(grey, factor), PAD_BORDER));
    Result result;
    result.text = run_tesseract(pgm, {});
    result.passes = QStringLiteral("3@%1").arg(factor);
    if (result.text.trimmed().isEmpty()) {
        result.text = run_tesseract(pgm, {QStringLiteral("--psm"), QStringLiteral("6")});
        result.passes += QStringLiteral(" 6@%1").arg(factor);
    }
    result.text = result.text.trimmed();
    result.ms = double(timer.nsecsElapsed()) / 1e6;
    return result;
}

// Through the engine, as the window reads a crop: one recognition job,
// waited for here.
Result after(const QImage& image) {
    QElapsedTimer timer;
    timer.start();
    Engine engine;
    Result result;
    Recognition* const job = engine.recognise(image);
    QEventLoop loop;
    QObject::connect(job, &Recognition::finished, &loop, [&](const QString& text) {
        result.text = text;
        loop.quit();
    });
    QObject::connect(job, &Recognition::failed, &loop, [&](const Failure& failure) {
        result.text = QStringLiteral("(failed: %1)").arg(failure.message);
        loop.quit();
    });
    loop.exec();
    result.ms = double(timer.nsecsElapsed()) / 1e6;
    for (const Pass& pass : job->passes_run())
        result.passes += QStringLiteral("%1%2@%3")
                             .arg(result.passes.isEmpty() ? "" : " ")
                             .arg(pass.psm)
                             .arg(pass.factor);
    delete job;
    return result;
}

// The two border levels on the same enlargement, plain mode 3 run.
Result with_border(const QImage& image, bool most_frequent) {
    const MeasuredCrop crop = measure_crop(image_from_qimage(image));
    const GreyImage& grey = crop.grey;
    const GreyImage big = lanczos_enlarge(grey, crop.factor);
    const std::uint8_t level = most_frequent ? border_level(grey) : edge_median(big);
    Result result;
    result.text = run_tesseract(encode_pgm(pad_with_level(big, PAD_BORDER, level)), {}).trimmed();
    return result;
}

struct Outcome {
    const Case* c;
    Result a;
    Result b;
};

template <typename Work> void in_parallel(std::size_t count, int workers, Work work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back(QThread::create([&] {
            for (std::size_t i = next++; i < count; i = next++)
                work(i);
        }));
        threads.back()->start();
    }
    for (const auto& thread : threads)
        thread->wait();
}

struct Tally {
    int cases = 0;
    long long characters = 0;
    long long edits_a = 0;
    long long edits_b = 0;
    int second_column_runs = 0;
    int second_looks = 0;
    std::vector<double> ms_a;
    std::vector<double> ms_b;
    void add(const Outcome& o) {
        ++cases;
        characters += rendered_cases::simplified_reference(o.c->text).size();
        edits_a += rendered_cases::edit_distance(o.c->text, o.a.text);
        edits_b += rendered_cases::edit_distance(o.c->text, o.b.text);
        second_column_runs += o.b.passes.contains(QStringLiteral("4@")) ? 1 : 0;
        second_looks += o.b.passes.count(QStringLiteral("3@")) > 1 ? 1 : 0;
        ms_a.push_back(o.a.ms);
        ms_b.push_back(o.b.ms);
    }
    double cer_a() const { return characters ? double(edits_a) / double(characters) : 0; }
    double cer_b() const { return characters ? double(edits_b) / double(characters) : 0; }
};

void print_row(const QString& name, const Tally& t) {
    const double ratio = t.cer_b() > 0 ? t.cer_a() / t.cer_b() : 0;
    const double ms_a = bench_support::median(t.ms_a);
    const double ms_b = bench_support::median(t.ms_b);
    std::printf("%-24s %5d %9.4f %9.4f %8s %6d %6d %9.0f %9.0f %6.2f\n", qPrintable(name), t.cases,
                t.cer_a(), t.cer_b(),
                t.cer_b() > 0 ? qPrintable(QString::number(ratio, 'f', 1) + u'x') : "exact",
                t.second_column_runs, t.second_looks, ms_a, ms_b, ms_a > 0 ? ms_b / ms_a : 0.0);
}

void print_header(const char* left, const char* right) {
    std::printf("%-24s %5s %9s %9s %8s %6s %6s %9s %9s %6s\n", "kind", "cases", left, right,
                "better", "psm 4", "again", "ms left", "ms right", "ratio");
}

// What measuring the text costs before any run: grey conversion alone
// against the grey conversion with the text height and the painting over
// of long lines, on pages of 15-pixel text.
void print_measuring_cost() {
    std::printf("\nMeasuring the text (median of 5, ms)\n%-12s %10s %10s %10s\n", "crop", "grey",
                "measured", "extra");
    for (const QSize size : {QSize(760, 120), QSize(1600, 900), QSize(3840, 2160)}) {
        const QImage page = bench_support::report_page(size, QRect(QPoint(0, 0), size), 8);
        std::vector<double> grey;
        std::vector<double> measured;
        for (int run = 0; run < 5; ++run) {
            grey.push_back(bench_support::elapsed_ms([&] { static_cast<void>(to_grey(page)); }));
            measured.push_back(
                bench_support::elapsed_ms([&] { static_cast<void>(measure_crop(page)); }));
        }
        const double g = bench_support::median(grey);
        const double m = bench_support::median(measured);
        std::printf("%-12s %10.1f %10.1f %10.1f\n",
                    qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())), g, m,
                    m - g);
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    int workers = 6;
    QString only_kind;
    bool show = false;
    bool borders = false;
    QString dump;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--workers") && i + 1 < args.size())
            workers = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--kind") && i + 1 < args.size())
            only_kind = args[++i];
        else if (args[i] == QLatin1String("--show"))
            show = true;
        else if (args[i] == QLatin1String("--borders"))
            borders = true;
        else if (args[i] == QLatin1String("--dump") && i + 1 < args.size())
            dump = args[++i];
    }
    program = qEnvironmentVariable("TESSERACT_CMD");
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (program.isEmpty()) {
        std::fprintf(stderr, "bench_accuracy: no tesseract found\n");
        return 1;
    }
    std::vector<Case> cases = rendered_cases::all_cases();
    if (borders)
        for (std::size_t i = 0; i < cases.size(); ++i)
            cases[i] = rendered_cases::cut_tight(cases[i], int(i % 3));
    if (!only_kind.isEmpty())
        std::erase_if(cases, [&](const Case& c) { return c.kind != only_kind; });
    if (!dump.isEmpty()) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const QString base = QStringLiteral("%1/%2").arg(dump).arg(i, 3, 10, QChar(u'0'));
            cases[i].image.save(base + QStringLiteral(".png"));
            QFile text(base + QStringLiteral(".txt"));
            if (text.open(QIODevice::WriteOnly))
                text.write((cases[i].name + u'\n' + cases[i].text + u'\n').toUtf8());
        }
        return 0;
    }
    std::vector<Outcome> outcomes(cases.size());
    in_parallel(cases.size(), workers, [&](std::size_t i) {
        // Alternating which runs first spreads any drift in the machine's
        // load over both.
        Outcome& o = outcomes[i];
        o.c = &cases[i];
        if (borders) {
            o.a = with_border(cases[i].image, false);
            o.b = with_border(cases[i].image, true);
        } else if (i % 2 == 0) {
            o.a = before(cases[i].image);
            o.b = after(cases[i].image);
        } else {
            o.b = after(cases[i].image);
            o.a = before(cases[i].image);
        }
    });

    std::map<QString, Tally> by_kind;
    std::vector<QString> kinds;
    Tally all;
    Tally dark;
    Tally coloured;
    for (const Outcome& o : outcomes) {
        if (!by_kind.count(o.c->kind))
            kinds.push_back(o.c->kind);
        by_kind[o.c->kind].add(o);
        all.add(o);
        if (o.c->theme == rendered_cases::ThemeKind::dark)
            dark.add(o);
        if (o.c->theme == rendered_cases::ThemeKind::coloured)
            coloured.add(o);
        const double a = rendered_cases::character_error_rate(o.c->text, o.a.text);
        const double b = rendered_cases::character_error_rate(o.c->text, o.b.text);
        if (show && (a != b || b > 0.05))
            std::printf("== %s: %.3f -> %.3f  [%s] -> [%s]\n-- left:\n%s\n-- right:\n%s\n\n",
                        qPrintable(o.c->name), a, b, qPrintable(o.a.passes), qPrintable(o.b.passes),
                        qPrintable(o.a.text), qPrintable(o.b.text));
    }
    const char* left = borders ? "edge" : "before";
    const char* right = borders ? "commonest" : "after";
    std::printf("Character error rate (edits / reference characters, whitespace simplified), "
                "%d workers, OMP_THREAD_LIMIT=%s\n",
                workers, qPrintable(qEnvironmentVariable("OMP_THREAD_LIMIT", "1")));
    print_header(left, right);
    for (const QString& kind : kinds)
        print_row(kind, by_kind[kind]);
    print_row(QStringLiteral("dark themes"), dark);
    print_row(QStringLiteral("coloured themes"), coloured);
    print_row(QStringLiteral("all"), all);
    if (!borders)
        print_measuring_cost();
    return 0;
}
