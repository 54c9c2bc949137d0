// A 7000 x 5000 screen (35 million pixels) on its way to Tesseract: time and
// peak memory of the hand-over and preprocessing, the old PNG round trip at
// Qt's default allocation limit against the trip with the limit lifted and
// against handing the image over as it is; and one whole recognition.
//
// Each figure comes from a fresh process, since peak memory only grows.
// Run by hand: QT_QPA_PLATFORM=offscreen build/default/bin/bench_large_image [runs]
#include "bench_support.h"
#include "bench_tesseract.h"
#include "ocr_engine/engine.h"
#include "ocr_engine/pipeline.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <vector>

using namespace ocr_engine;
using bench_support::elapsed_ms;
using bench_support::median;

namespace {

QImage screen(QImage::Format format) {
    QImage image(7000, 5000, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(2500, 2400, 2000, 100), Qt::AlignCenter,
                     QStringLiteral("Every monitor of the wall shows this one line"));
    return image;
}

// The round trip as it was: Qt's reader under its own allocation limit.
QImage old_round_trip(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    buffer.close();
    QImage decoded;
    if (!decoded.loadFromData(png, "PNG"))
        throw std::runtime_error("could not be prepared");
    return decoded;
}

long peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One measurement in this process: prints "ms peak-kb base-kb ok".
int child(const char* mode) {
    const bool premultiplied = std::strstr(mode, "premultiplied") != nullptr;
    const QImage image =
        screen(premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const long base = peak_kb();
    bool ok = true;
    double ms = 0;
    if (std::strstr(mode, "recognise")) {
        QString text;
        Engine engine;
        ms = elapsed_ms([&] { text = bench_tesseract::recognise(engine, image); });
        ok = !text.isEmpty();
    } else {
        ms = elapsed_ms([&] {
            try {
                const QImage handed = std::strstr(mode, "old")    ? old_round_trip(image)
                                      : std::strstr(mode, "trip") ? png_round_trip(image)
                                                                  : image_from_qimage(image);
                encode_pgm(preprocess(handed));
            } catch (const std::exception&) {
                ok = false;
            }
        });
    }
    std::printf("%f %ld %ld %d\n", ms, peak_kb(), base, ok ? 1 : 0);
    return 0;
}

struct Figures {
    std::vector<double> ms, peak_mb, extra_mb;
    int failures = 0;
};

} // namespace

int main(int argc, char** argv) {
    const QGuiApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char* const modes[] = {"old trip, RGB32",     "trip, RGB32",
                                 "handed over, RGB32",  "old trip, premultiplied",
                                 "trip, premultiplied", "handed over, premultiplied",
                                 "recognise, RGB32",    "recognise, premultiplied"};
    std::map<std::string, Figures> figures;
    for (int i = 0; i < runs; ++i) {
        for (const char* mode : modes) {
            QProcess process;
            process.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--child"), QString::fromLatin1(mode)});
            process.waitForFinished(-1);
            double ms = 0;
            long peak = 0;
            long base = 0;
            int ok = 0;
            if (std::sscanf(process.readAllStandardOutput().constData(), "%lf %ld %ld %d", &ms,
                            &peak, &base, &ok) != 4) {
                std::fprintf(stderr, "%s: no figures\n", mode);
                return 1;
            }
            Figures& f = figures[mode];
            f.ms.push_back(ms);
            f.peak_mb.push_back(static_cast<double>(peak) / 1024.0);
            f.extra_mb.push_back(static_cast<double>(peak - base) / 1024.0);
            f.failures += ok ? 0 : 1;
        }
    }
    std::printf("7000 x 5000 with one line of text, %d fresh processes per row, medians\n"
                "(the image itself, 140 MB, is in memory before the clock starts)\n\n",
                runs);
    std::printf("%-26s %9s %7s %10s %10s %7s %s\n", "hand-over and preprocess", "ms", "ratio",
                "peak MB", "extra MB", "ratio", "result");
    const Figures& reference = figures["trip, RGB32"];
    for (const char* mode : modes) {
        const Figures& f = figures[mode];
        std::printf("%-26s %9.1f %7.3f %10.1f %10.1f %7.3f %s\n", mode, median(f.ms),
                    median(f.ms) / median(reference.ms), median(f.peak_mb), median(f.extra_mb),
                    median(f.extra_mb) / median(reference.extra_mb), f.failures ? "FAILS" : "ok");
    }
    std::printf("\nratios against \"trip, RGB32\"; \"recognise\" rows are whole recognition "
                "calls, Tesseract included (its memory is its own process's)\n");
    return 0;
}
