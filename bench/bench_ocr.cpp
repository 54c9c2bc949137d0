// Where the time of a recognition goes: a recognition against Tesseract
// alone on the same preprocessed bytes, the stages before Tesseract, the
// OpenMP thread limit, and the pre-started process.
//
// Run by hand: QT_QPA_PLATFORM=offscreen build/default/bin/bench_ocr [runs]
#include "bench_support.h"
#include "bench_tesseract.h"
#include "ocr_engine/engine.h"
#include "ocr_engine/pipeline.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace ocr_engine;
using bench_support::children_cpu_ms;
using bench_support::elapsed_ms;
using bench_support::median;

namespace {

// Text from 10 pixels down. The area ends one row below the page, so that
// baselines run to 5 pixels above the page's foot.
QImage render_page(int width, int height) {
    return bench_support::report_page({width, height}, QRect(0, 10, width, height - 9), 3);
}

// Tesseract by itself: the same program and bytes, no pipeline around it.
void tesseract_alone(const QString& program, const QByteArray& pgm, bool limit_threads) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both branches set the child's environment outright. The variable is removed in the second
    // case, not merely left alone, because a limit inherited from the shell would otherwise turn
    // the default-threads run into another limited one.
    if (limit_threads)
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    process.setProcessEnvironment(env);
    process.start(program, {QStringLiteral("stdin"), QStringLiteral("stdout")});
    process.waitForStarted(-1);
    process.write(pgm);
    // Tesseract reads its image from standard input until end of file. Without closing the channel
    // it would go on waiting for data, and the unlimited wait below would never return.
    process.closeWriteChannel();
    process.waitForFinished(-1);
}

// Qt takes 100 as the least compression, which gives a large file quickly, and -1 as its default
// compression. main times both, but only the file written at 100 goes on to the decoding stage.
QByteArray encode_png(const QImage& image, int quality) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", quality);
    return png;
}

// The CPU figures of the OpenMP table, or n/a where the system reports none.
std::string cpu_columns(const std::vector<double>& one, const std::vector<double>& omp) {
    char text[64];
    // main adds to both vectors together or to neither, so an empty one means that no run had a
    // full set of CPU readings. The text columns have the same widths as the numeric ones, which
    // keeps the table aligned.
    if (one.empty() || omp.empty())
        std::snprintf(text, sizeof text, "%9s %9s %7s", "n/a", "n/a", "n/a");
    else
        std::snprintf(text, sizeof text, "%9.1f %9.1f %7.2f", median(one), median(omp),
                      median(omp) / median(one));
    return text;
}

// The samples for one page size, one entry per run in each vector. Only the two CPU vectors can
// stay empty. Rows outlive the first table because the OpenMP and pre-start tables are printed
// from them afterwards.
struct Row {
    std::vector<double> call, alone, alone_threads, cpu_alone, cpu_threads, prestarted;
    std::vector<double> encode, decode, grey, resize, pgm, encode_default;
};

} // namespace

int main(int argc, char** argv) {
    const QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is no number, and the lower bound turns that into one run, so the
    // timing vectors have at least one sample when their medians are taken.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Engine engine;
    EngineTestAccess::configure(engine);
    const QString program = EngineTestAccess::tesseract_program(engine);
    std::printf("Tesseract: %s, %d runs per figure, medians in ms\n\n", qPrintable(program), runs);

    const QSize sizes[] = {{300, 80}, {760, 120}, {1200, 700}, {1920, 1080}};
    std::printf("%-10s %9s %9s %6s %9s %6s | %7s %7s %7s %7s %7s | %8s\n", "size", "call", "tess",
                "ratio", "not-tess", "share", "encode", "decode", "grey", "resize", "pgm",
                "png-dflt");
    std::vector<Row> rows;
    for (const QSize& size : sizes) {
        const QImage image = render_page(size.width(), size.height());
        // Prepared once and outside the timed calls, so that the runs of Tesseract alone carry no
        // preprocessing cost.
        const QByteArray pgm = encode_pgm(preprocess(image_from_qimage(image)));
        Row row;
        for (int i = 0; i < runs; ++i) {
            // Interleaved, so drift hits every figure alike.
            row.call.push_back(elapsed_ms([&] { bench_tesseract::recognise(engine, image); }));
            // Three readings bracket two runs: the first difference belongs to the run limited to
            // one thread, the second to the run with default threads. All three are taken before
            // the pre-start below, so that process adds nothing to either difference.
            const std::optional<double> cpu_before = children_cpu_ms();
            row.alone.push_back(elapsed_ms([&] { tesseract_alone(program, pgm, true); }));
            const std::optional<double> cpu_between = children_cpu_ms();
            row.alone_threads.push_back(elapsed_ms([&] { tesseract_alone(program, pgm, false); }));
            const std::optional<double> cpu_after = children_cpu_ms();
            if (cpu_before && cpu_between && cpu_after) {
                row.cpu_alone.push_back(*cpu_between - *cpu_before);
                row.cpu_threads.push_back(*cpu_after - *cpu_between);
            }
            // The start and the pause lie outside the timed call. The figure is therefore what
            // remains to wait for once the process has had 400 ms to get ready, not the whole cost
            // of starting it.
            engine.prestart_tesseract();
            QThread::msleep(400); // the user drags meanwhile
            row.prestarted.push_back(
                elapsed_ms([&] { bench_tesseract::recognise(engine, image); }));

            QByteArray png;
            QImage decoded;
            GreyImage grey;
            // From here each stage works on the result of the one before: PNG bytes, decoded
            // image, grey image, enlarged image, PGM bytes. The order cannot change, and each
            // result has to be stored by its lambda for the next to use.
            row.encode.push_back(elapsed_ms([&] { png = encode_png(image, 100); }));
            row.encode_default.push_back(elapsed_ms([&] { encode_png(image, -1); }));
            row.decode.push_back(elapsed_ms([&] { decoded.loadFromData(png, "PNG"); }));
            row.grey.push_back(elapsed_ms([&] { grey = to_grey(decoded); }));
            const int factor = upscale_factor(grey.width, grey.height);
            GreyImage big;
            row.resize.push_back(elapsed_ms([&] { big = lanczos_enlarge(grey, factor); }));
            row.pgm.push_back(elapsed_ms([&] { encode_pgm(big); }));
        }
        const double call = median(row.call);
        const double alone = median(row.alone);
        // A sum of five medians, not the median of five-stage sums. The default-compression
        // encoding stays out, as it is an alternative to the first encoding and not a further
        // stage. With stages adding up to 10 ms and a call of 200 ms, the share column reads 5.0%.
        const double not_tess = median(row.encode) + median(row.decode) + median(row.grey) +
                                median(row.resize) + median(row.pgm);
        std::printf("%4dx%-5d %9.1f %9.1f %6.3f %9.2f %5.1f%% | %7.2f %7.2f %7.2f %7.2f %7.2f | "
                    "%8.2f\n",
                    size.width(), size.height(), call, alone, call / alone, not_tess,
                    100.0 * not_tess / call, median(row.encode), median(row.decode),
                    median(row.grey), median(row.resize), median(row.pgm),
                    median(row.encode_default));
        // The move empties the local row, so it has to come after the last median taken from it.
        rows.push_back(std::move(row));
    }

    std::printf("\nOpenMP: Tesseract alone, OMP_THREAD_LIMIT=1 against the default threads\n");
    std::printf("%-10s %9s %9s %7s %9s %9s %7s\n", "size", "wall-1", "wall-omp", "ratio", "cpu-1",
                "cpu-omp", "ratio");
    // Rows were added in the order of the sizes array, so one index serves both. A wall or CPU
    // ratio below 1 means that the default threads did better than a single one.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::printf("%4dx%-5d %9.1f %9.1f %7.2f %s\n", sizes[i].width(), sizes[i].height(),
                    median(r.alone), median(r.alone_threads),
                    median(r.alone_threads) / median(r.alone),
                    cpu_columns(r.cpu_alone, r.cpu_threads).c_str());
    }

    std::printf("\nPre-start: a recognition with a process started 400 ms earlier\n");
    std::printf("%-10s %9s %11s %7s\n", "size", "cold", "prestarted", "ratio");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The cold figure is the plain call from the first table. A cold 200 ms against 120 ms
        // with the pre-started process prints as 0.60.
        const Row& r = rows[i];
        std::printf("%4dx%-5d %9.1f %11.1f %7.2f\n", sizes[i].width(), sizes[i].height(),
                    median(r.call), median(r.prestarted), median(r.prestarted) / median(r.call));
    }
    return 0;
}
