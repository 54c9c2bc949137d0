// Time from a selection's crop to its text in the box, through the real
// window and real Tesseract: with the Tesseract started when the selection
// opened, and without it (that process discarded just before the release),
// side by side. Then the crop read ahead while the pointer rests before the
// release, against the same drag with reading ahead cut off, for several
// rests. Then where the remaining time goes: the image pipeline, and
// Tesseract by itself cold, pre-started, and on a tiny image (its start-up).
//
// Run by hand: QT_QPA_PLATFORM=offscreen build/default/bin/bench_capture [runs]
#include "bench_support.h"
#include "bench_tesseract.h"
#include "main_window/window.h"
#include "main_window/window_p.h"
#include "ocr_engine/engine.h"
#include "ocr_engine/pipeline.h"
#include "selection_overlay/grabber.h"
#include "selection_overlay/overlay.h"
#include "selection_overlay/session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

using namespace ocr_engine;
using namespace bench_tesseract;
using bench_support::elapsed_ms;
using bench_support::median;

namespace {

constexpr int DRAG_MS = 350;
constexpr int WAIT_MS = 400;
// How long the pointer holds still on the final corner before the release.
constexpr std::array REST_MS{0, 150, 300, 600};

QElapsedTimer& bench_clock() {
    static QElapsedTimer timer;
    return timer;
}

// A screen with a block of text exactly where the crop will be.
QPixmap frozen_screen(QSize screen, const QRect& crop) {
    return QPixmap::fromImage(bench_support::report_page(screen, crop, 2));
}

// Freezes the screen as whatever `frozen` holds when the selection opens.
class FrozenGrabber final : public selection_overlay::ScreenGrabber {
public:
    FrozenGrabber(QScreen* screen, const QPixmap& frozen)
        : screen(screen)
        , frozen(frozen) {}
    void grab(Grabbed grabbed, Failed) override { grabbed({{screen, frozen}}); }

private:
    QScreen* screen;
    const QPixmap& frozen;
};

ScreenOverlay* shown_overlay() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* overlay = qobject_cast<ScreenOverlay*>(widget); overlay && overlay->isVisible())
            return overlay;
    return nullptr;
}

// The release reaches this filter just before the overlay's own handler,
// which cuts the crop and emits captured at once.
class ReleaseStamp : public QObject {
public:
    qint64 at_ns = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && at_ns == 0)
            at_ns = bench_clock().nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
};

struct Capture {
    double ms = -1;
    QString text;
};

struct Drag {
    bool prestarted = true;
    bool read_ahead = false;
    // Whether the drag also pauses on its way, over half the crop.
    bool pause_midway = false;
    int rest_ms = 0;
};

// One whole selection: request, a drag that holds for DRAG_MS (on a selection
// too small to read ahead, or over half the crop), the final corner held for
// rest_ms, release; the time from the release to the first text in the box.
Capture capture(MainWindow& window, QPlainTextEdit& box, const QRect& crop, const Drag& drag) {
    window.clear_text();
    window.begin_selection();
    if (!QTest::qWaitFor([] { return shown_overlay() != nullptr; }))
        return {};
    ScreenOverlay* const overlay = shown_overlay();
    if (!drag.read_ahead)
        QObject::disconnect(MainWindowTestAccess::session(window), &SelectionSession::resting,
                            &window, nullptr);
    ReleaseStamp stamp;
    overlay->installEventFilter(&stamp);
    QTest::mousePress(overlay, Qt::LeftButton, {}, crop.topLeft());
    QTest::mouseMove(overlay, drag.pause_midway ? crop.center() : crop.topLeft() + QPoint(1, 1));
    QTest::qWait(DRAG_MS);
    QTest::mouseMove(overlay, crop.bottomRight());
    if (drag.rest_ms > 0)
        QTest::qWait(drag.rest_ms);
    if (!drag.prestarted)
        MainWindowTestAccess::engine(window).discard_prestarted_tesseract();
    qint64 text_at = 0;
    const auto watch = QObject::connect(&box, &QPlainTextEdit::textChanged, [&] {
        if (text_at == 0 && !box.toPlainText().isEmpty())
            text_at = bench_clock().nsecsElapsed();
    });
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, crop.bottomRight());
    QObject::disconnect(watch);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (text_at == 0 || stamp.at_ns == 0)
        return {};
    return {static_cast<double>(text_at - stamp.at_ns) / 1e6, box.toPlainText()};
}

// Tesseract started through a script that counts its starts.
class CountedTesseract {
public:
    explicit CountedTesseract(const QString& program) {
        QFile script(folder.filePath(QStringLiteral("tesseract")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write("#!/bin/sh\necho >>'" + log().toLocal8Bit() + "'\nexec '" +
                     program.toLocal8Bit() + "' \"$@\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("TESSERACT_CMD", script.fileName().toLocal8Bit());
    }
    int starts() const {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
    }

private:
    QString log() const { return folder.filePath(QStringLiteral("starts")); }
    QTemporaryDir folder;
};

// Release to text, and processes started, for one drag shape.
struct Rested {
    std::vector<double> ms;
    std::vector<double> starts;
};

// Tesseract alone on the pipeline's bytes: `wait_ms` after its start the
// image is handed over; the time counted runs from the start, or from the
// hand-over when the start is not counted.
double tesseract_alone(const QString& program, const QByteArray& pgm, int wait_ms,
                       bool count_start) {
    QElapsedTimer timer;
    timer.start();
    const auto process = start_tesseract(program, {});
    if (wait_ms > 0) {
        QThread::msleep(static_cast<unsigned long>(wait_ms));
        if (!count_start)
            timer.restart();
    }
    hand_image(*process, pgm);
    finish_tesseract(*process);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Row {
    QSize size;
    std::vector<double> with, without, pipeline, cold, loaded, tiny;
    // Per rest: with reading ahead, without; the last pair pauses midway.
    std::array<Rested, REST_MS.size() + 1> ahead, plain;
    // Pre-started Tesseract on the crop enlarged 1 to 4 times: how its
    // own work grows with the pixels it is given.
    std::vector<double> by_factor[4];
    QSize enlarged;
    QString sample;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    bench_clock().start();
    Engine engine;
    try {
        EngineTestAccess::configure(engine);
    } catch (const OcrUnavailableError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const QString program = EngineTestAccess::tesseract_program(engine);
    const CountedTesseract counted(program);
    QScreen* const screen = QGuiApplication::primaryScreen();
    const QSize screen_size = screen->geometry().size();

    QPixmap frozen;
    MainWindow window;
    MainWindowTestAccess::use_grabbers(
        window, [&] { return std::make_unique<FrozenGrabber>(screen, frozen); });
    window.show();
    QTest::qWait(1000); // the dictionary loads 300 ms after the window is built
    auto* const box = window.findChild<QPlainTextEdit*>();

    std::printf("Tesseract: %s, drag %d ms, %d runs per figure, medians in ms\n\n",
                qPrintable(program), DRAG_MS, runs);
    std::vector<Row> rows;
    for (const QSize size : {QSize(300, 80), QSize(760, 120)}) {
        const QRect crop(QPoint(20, 40), size);
        frozen = frozen_screen(screen_size, crop);
        const QImage crop_image = frozen.copy(crop).toImage();
        const QByteArray pgm = encode_pgm(preprocess(image_from_qimage(crop_image)));
        const QByteArray tiny = encode_pgm(preprocess(image_from_qimage(
            frozen.copy(QRect(0, 0, 8, 8)).toImage()))); // blank: start-up and little else
        Row row;
        row.size = size;
        const GreyImage enlarged = preprocess(image_from_qimage(crop_image));
        row.enlarged = QSize(enlarged.width, enlarged.height);
        capture(window, *box, crop, {}); // warm-up: caches, fonts, highlighter
        bool failed = false;
        const auto timed = [&](const Drag& drag, Rested* into) {
            const int before = counted.starts();
            const Capture done = capture(window, *box, crop, drag);
            failed = failed || done.ms < 0 || done.text.isEmpty();
            if (into) {
                into->ms.push_back(done.ms);
                into->starts.push_back(counted.starts() - before);
            }
            return done;
        };
        for (int i = 0; i < runs; ++i) {
            // Interleaved, so drift hits both alike.
            const Capture with = timed({}, nullptr);
            const Capture without = timed({.prestarted = false}, nullptr);
            for (std::size_t r = 0; r <= REST_MS.size(); ++r) {
                const bool midway = r == REST_MS.size();
                const int rest = midway ? 0 : REST_MS[r];
                timed({.read_ahead = true, .pause_midway = midway, .rest_ms = rest}, &row.ahead[r]);
                timed({.read_ahead = false, .pause_midway = midway, .rest_ms = rest},
                      &row.plain[r]);
            }
            if (failed) {
                std::fprintf(stderr, "a capture put no text in the box\n");
                return 1;
            }
            row.with.push_back(with.ms);
            row.without.push_back(without.ms);
            row.sample = with.text;
            row.pipeline.push_back(elapsed_ms(
                [&] { static_cast<void>(encode_pgm(preprocess(image_from_qimage(crop_image)))); }));
            row.cold.push_back(tesseract_alone(program, pgm, 0, true));
            row.loaded.push_back(tesseract_alone(program, pgm, WAIT_MS, false));
            row.tiny.push_back(tesseract_alone(program, tiny, 0, true));
            for (int factor = 1; factor <= 4; ++factor) {
                const GreyImage grey = to_grey(image_from_qimage(crop_image));
                const QByteArray bytes =
                    encode_pgm(factor == 1 ? grey : lanczos_enlarge(grey, factor));
                row.by_factor[factor - 1].push_back(
                    tesseract_alone(program, bytes, WAIT_MS, false));
            }
        }
        rows.push_back(std::move(row));
    }

    std::printf("Crop to text in the box\n");
    std::printf("%-9s %9s %9s %7s %7s %7s\n", "size", "without", "with", "ratio", "target",
                "saved");
    for (const Row& r : rows) {
        const double with = median(r.with);
        const double without = median(r.without);
        std::printf("%4dx%-4d %9.1f %9.1f %7.3f %7s %7.1f\n", r.size.width(), r.size.height(),
                    without, with, with / without, with / without <= 0.6 ? "met" : "missed",
                    without - with);
    }
    std::printf("\nRead ahead while the pointer rests on the final corner (rest %d ms before\n"
                "it counts), against the same drag with reading ahead cut off; release to\n"
                "text, and Tesseract processes started per capture. \"0, paused\" pauses\n"
                "%d ms over half the crop on the way, then releases at once. Target: at\n"
                "rests of 300 ms and more, at most 0.3 of the cold run\n",
                int(selection_overlay::internal::REST_INTERVAL.count()), DRAG_MS);
    std::printf("%-9s %-9s %8s %8s %7s %7s %8s %8s %7s\n", "size", "rest ms", "without", "ahead",
                "ratio", "/cold", "target", "starts", "extra");
    for (const Row& r : rows) {
        for (std::size_t i = 0; i <= REST_MS.size(); ++i) {
            const bool midway = i == REST_MS.size();
            const double ahead = median(r.ahead[i].ms);
            const double plain = median(r.plain[i].ms);
            const double of_cold = ahead / median(r.cold);
            const bool targeted = !midway && REST_MS[i] >= 300;
            const char* const verdict = targeted ? (of_cold <= 0.3 ? "met" : "missed") : "-";
            const double starts = median(r.ahead[i].starts);
            std::printf("%4dx%-4d %-9s %8.1f %8.1f %7.3f %7.3f %8s %8.1f %7.1f\n", r.size.width(),
                        r.size.height(),
                        midway ? "0, paused" : qPrintable(QString::number(REST_MS[i])), plain,
                        ahead, ahead / plain, of_cold, verdict, starts,
                        starts - median(r.plain[i].starts));
        }
    }
    std::printf("\nWhere it goes: pipeline before Tesseract; Tesseract alone on the same bytes,\n"
                "cold (start to text), pre-started (image to text), and cold on a blank 8x8\n"
                "image (about its start-up and model load)\n");
    std::printf("%-9s %11s %9s %9s %11s %9s %9s\n", "size", "sent", "pipeline", "cold",
                "prestarted", "start-up", "best");
    for (const Row& r : rows) {
        // Best ratio if all of the start-up were hidden and nothing else changed.
        const double best = (median(r.without) - median(r.tiny)) / median(r.without);
        std::printf("%4dx%-4d %5dx%-5d %9.2f %9.1f %11.1f %9.1f %9.3f\n", r.size.width(),
                    r.size.height(), r.enlarged.width(), r.enlarged.height(), median(r.pipeline),
                    median(r.cold), median(r.loaded), median(r.tiny), best);
    }
    std::printf("\nPre-started Tesseract (image to text) by enlargement; the pipeline enlarges\n"
                "4x below 400 px and 3x below 800 px on the longest side\n");
    std::printf("%-9s %9s %9s %9s %9s\n", "size", "1x", "2x", "3x", "4x");
    for (const Row& r : rows)
        std::printf("%4dx%-4d %9.1f %9.1f %9.1f %9.1f\n", r.size.width(), r.size.height(),
                    median(r.by_factor[0]), median(r.by_factor[1]), median(r.by_factor[2]),
                    median(r.by_factor[3]));
    std::printf("\nRecognised (%dx%d): %s\n", rows.back().size.width(), rows.back().size.height(),
                qPrintable(rows.back().sample.left(80).replace(u'\n', u' ')));
    return 0;
}
