/*
 * Lets a test choose what a screen grab returns and when. A Screens and the grabbers it makes
 * point at one shared State, so settings changed after a grabber was handed over still apply to
 * its next grab. Each grab turns the state into an answer, then runs it at once or parks it until
 * Screens::answer() is called.
 */
#include "fake_screens.h"

#include "selection_overlay/overlay.h"

#include <QApplication>
#include <QScreen>
#include <utility>

namespace fake_screens {

QList<ScreenOverlay*> all_overlays() {
    QList<ScreenOverlay*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* overlay = qobject_cast<ScreenOverlay*>(widget))
            found.append(overlay);
    return found;
}

QList<ScreenOverlay*> visible_overlays() {
    QList<ScreenOverlay*> found;
    for (ScreenOverlay* overlay : all_overlays())
        if (overlay->isVisible())
            found.append(overlay);
    return found;
}

class FakeGrabber;

struct Screens::State {
    QList<selection_overlay::ScreenGrab> grabs;
    QString failure;
    bool later = false;
    std::function<void()> seen;
    int asked = 0;
    // The held answer and the grabber it belongs to.
    FakeGrabber* holder = nullptr;
    std::function<void()> held;
};

class FakeGrabber final : public selection_overlay::ScreenGrabber {
public:
    explicit FakeGrabber(std::shared_ptr<Screens::State> state)
        : state(std::move(state)) {}
    // Clears the slot only if this grabber filled it, since another one sharing the state may hold
    // it by now. A dead grabber's callbacks thus never run.
    ~FakeGrabber() override {
        if (state->holder == this) {
            state->holder = nullptr;
            state->held = nullptr;
        }
    }

    void grab(Grabbed grabbed, Failed failed) override {
        ++state->asked;
        // Runs before the state is read, so the hook can still change this request's answer.
        if (state->seen)
            state->seen();
        std::function<void()> answer;
        // A failure message wins over any grabs. The lambdas copy their data, so later settings
        // don't alter a held answer.
        if (state->failure.isEmpty())
            answer = [grabbed, grabs = state->grabs] { grabbed(grabs); };
        else
            answer = [failed, message = state->failure] { failed(message); };
        if (!state->later) {
            answer();
            return;
        }
        // There is one slot: a second held grab replaces the first, whose callbacks are then
        // dropped.
        state->holder = this;
        state->held = std::move(answer);
    }

private:
    std::shared_ptr<Screens::State> state;
};

Screens::Screens()
    : state(std::make_shared<State>()) {}

Screens& Screens::with(QList<selection_overlay::ScreenGrab> grabs) {
    state->grabs = std::move(grabs);
    return *this;
}

Screens& Screens::failing(const QString& message) {
    state->failure = message;
    return *this;
}

Screens& Screens::answering_later(bool later) {
    state->later = later;
    return *this;
}

Screens& Screens::on_grab(std::function<void()> seen) {
    state->seen = std::move(seen);
    return *this;
}

std::unique_ptr<selection_overlay::ScreenGrabber> Screens::grabber() const {
    return std::make_unique<FakeGrabber>(state);
}

int Screens::asked() const {
    return state->asked;
}

bool Screens::waiting() const {
    return state->holder != nullptr;
}

bool Screens::answer() {
    if (!state->holder)
        return false;
    // Empties the slot before calling, so a grab made inside the callback can park its own answer
    // without losing it.
    const std::function<void()> answer = std::exchange(state->held, nullptr);
    state->holder = nullptr;
    answer();
    return true;
}

QList<selection_overlay::ScreenGrab> primary_screen(const QPixmap& pixmap, int count) {
    return QList<selection_overlay::ScreenGrab>(
        count, selection_overlay::ScreenGrab{QGuiApplication::primaryScreen(), pixmap});
}

} // namespace fake_screens
