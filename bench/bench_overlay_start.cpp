// Time from a capture request to the overlays on screen, on a private X server
// with openbox, at QT_SCALE_FACTOR 1, 1.5 and 2 side by side. The request is a
// click on the capture button of the real window; the overlays are on screen
// once each has painted and the server has answered a round trip after it.
// Then where the time goes: request to the first overlay shown (the leaving and
// the grab), shown to painted, and the first paint itself; and, on their own,
// the grab of every screen.
//
// Run by hand: build/default/bin/bench_overlay_start [runs]
#include "bench_support.h"
#include "end_to_end.h"
#include "main_window/window.h"
#include "selection_overlay/overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

using bench_support::median;

namespace {

const QLatin1String CHILD_SWITCH("--child");

const QStringList SCALES{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};

double ms_since(const QElapsedTimer& clock, qint64 start_ns) {
    return static_cast<double>(clock.nsecsElapsed() - start_ns) / 1e6;
}

// Watches the overlays' first show and paints, timing each paint by delivering
// it itself.
class Timeline : public QObject {
public:
    explicit Timeline(const QElapsedTimer& clock)
        : clock(clock) {}

    void reset() {
        shown_ns = first_paint_ns = painted_ns = 0;
        paint_ms = 0;
        painted.clear();
    }
    qint64 shown_ns = 0, first_paint_ns = 0, painted_ns = 0;
    double paint_ms = 0; // the overlays' first paints together
    QList<QObject*> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* const overlay = qobject_cast<ScreenOverlay*>(watched);
        if (!overlay)
            return false;
        if (event->type() == QEvent::Show && shown_ns == 0)
            shown_ns = clock.nsecsElapsed();
        if (event->type() != QEvent::Paint || painted.contains(watched))
            return false;
        const qint64 begin = clock.nsecsElapsed();
        if (first_paint_ns == 0)
            first_paint_ns = begin;
        static_cast<QObject*>(overlay)->event(event);
        paint_ms += ms_since(clock, begin);
        painted.append(watched);
        painted_ns = clock.nsecsElapsed();
        return true;
    }

private:
    const QElapsedTimer& clock;
};

QList<ScreenOverlay*> overlays() {
    QList<ScreenOverlay*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* overlay = qobject_cast<ScreenOverlay*>(widget); overlay && overlay->isVisible())
            found.append(overlay);
    return found;
}

// A round trip to the server: it has drawn everything sent before.
void round_trip() {
    static_cast<void>(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1, 1));
}

double grab_ms() {
    return bench_support::elapsed_ms([] {
        for (QScreen* screen : QGuiApplication::screens())
            static_cast<void>(screen->grabWindow(0));
    });
}

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// argv: --child. Says "ready", then for each line "go" on its standard input
// one capture request, answered "run <n> total shown painted paint grab".
int run_child(int argc, char** argv) {
    QApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    QTest::qWait(1000); // the dictionary loads 300 ms after the window is built
    QPushButton* capture = nullptr;
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->accessibleName() == QLatin1String("Select screen area button"))
            capture = button;
    if (!capture)
        return 3;
    Timeline timeline(clock);
    app.installEventFilter(&timeline);
    const auto screens = QGuiApplication::screens().size();
    say(QStringLiteral("ready"));
    QTextStream input(stdin);
    for (int run = 0; input.readLine() == QLatin1String("go"); ++run) {
        timeline.reset();
        const qint64 request = clock.nsecsElapsed();
        capture->click();
        if (!QTest::qWaitFor([&] { return timeline.painted.size() >= screens; }, 10000))
            return 4;
        round_trip();
        const double total = ms_since(clock, request);
        const QList<ScreenOverlay*> shown = overlays();
        if (shown.isEmpty())
            return 5;
        QTest::keyClick(shown.first(), Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return window.isVisible() && overlays().isEmpty(); }, 10000))
            return 6;
        QTest::qWait(300); // the window settles before the next request
        say(QStringLiteral("run %1 %2 %3 %4 %5 %6")
                .arg(run)
                .arg(total)
                .arg(static_cast<double>(timeline.shown_ns - request) / 1e6)
                .arg(static_cast<double>(timeline.painted_ns - timeline.shown_ns) / 1e6)
                .arg(timeline.paint_ms)
                .arg(grab_ms()));
    }
    return 0;
}

struct Figures {
    std::vector<double> total, shown, painted, paint, grab;
};

struct Layout {
    const char* name;
    QString screen;
    QList<QRect> monitors;
};

// One child on a server of its own at one scale.
struct Child {
    Child(const Layout& layout, const QString& scale)
        : scene(layout.screen, layout.monitors, end_to_end::Scene::Needs::server) {
        problem = scene.error().isEmpty() ? scene.start_window_manager() : scene.error();
        if (!problem.isEmpty())
            return;
        scene.start_helper({CHILD_SWITCH}, scale);
        if (!scene.wait_for_helper_output("ready\n", 30000))
            problem = QStringLiteral("the child did not start: ") +
                      QString::fromLocal8Bit(scene.helper_output());
    }

    // One request; false when the child gave no figures.
    bool request(int run) {
        if (!scene.write_to_helper("go\n"))
            return false;
        const QByteArray mark = "run " + QByteArray::number(run) + ' ';
        if (!scene.wait_for_helper_output(mark, 30000))
            return false;
        const QByteArray out = scene.helper_output();
        const qsizetype from = out.indexOf(mark);
        const QStringList f = QString::fromLatin1(out.mid(from, out.indexOf('\n', from) - from))
                                  .split(QLatin1Char(' '));
        if (f.size() != 7)
            return false;
        figures.total.push_back(f[2].toDouble());
        figures.shown.push_back(f[3].toDouble());
        figures.painted.push_back(f[4].toDouble());
        figures.paint.push_back(f[5].toDouble());
        figures.grab.push_back(f[6].toDouble());
        return true;
    }

    end_to_end::Scene scene;
    QString problem;
    Figures figures;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QLatin1String(argv[1]) == CHILD_SWITCH)
        return run_child(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::vector<Layout> layouts{
        {"one 1920x1080 monitor", QStringLiteral("1920x1080x24"), {}},
        {"two 1280x800 monitors",
         QStringLiteral("2560x800x24"),
         {QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)}},
        {"one 3840x2160 monitor", QStringLiteral("3840x2160x24"), {}},
    };
    std::printf("Request (a click on the capture button) to overlays on screen, on Xvfb with\n"
                "openbox, %d runs per figure, medians in ms\n",
                runs);
    for (const Layout& layout : layouts) {
        // All scales at once, their requests taken in turn, so that a busy
        // machine slows them alike.
        std::vector<std::unique_ptr<Child>> children;
        for (const QString& scale : SCALES) {
            children.push_back(std::make_unique<Child>(layout, scale));
            if (!children.back()->problem.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(children.back()->problem));
                return 1;
            }
        }
        for (int run = 0; run < runs; ++run)
            for (const auto& child : children)
                if (!child->request(run)) {
                    std::fprintf(stderr, "no figures from a child:\n%s\n",
                                 child->scene.helper_output().constData());
                    return 1;
                }
        std::printf("\n%s\n%-6s %9s %9s %8s %9s %9s %9s %7s\n", layout.name, "scale", "total",
                    "to shown", "painted", "paint", "grab", "vs 1", "target");
        const double base = median(children.front()->figures.total);
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Figures& f = children[i]->figures;
            const double total = median(f.total);
            std::printf("%-6s %9.1f %9.1f %8.1f %9.1f %9.1f %+9.1f %7s\n",
                        qPrintable(SCALES[static_cast<qsizetype>(i)]), total, median(f.shown),
                        median(f.painted), median(f.paint), median(f.grab), total - base,
                        total - base <= 50 ? "met" : "missed");
        }
    }
    std::printf("\ntotal: click to on screen. to shown: click to the first overlay's show (the\n"
                "window's leaving, the grab, building the overlays). painted: shown to\n"
                "every overlay painted. paint: those first paints themselves. grab: every\n"
                "screen grabbed once more on its own, between captures\n");
    return 0;
}
