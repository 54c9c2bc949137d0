// Where the window system tells nothing of a window's leaving: long enough
// for a window manager to take it off the screen, animation and all.
#include "main_window/off_screen_p.h"

#include <QTimer>

namespace main_window {

void hide_at_once(QWindow*) {}

void when_off_screen(QWindow*, QObject* context, std::chrono::milliseconds,
                     std::function<void()> then) {
    QTimer::singleShot(std::chrono::milliseconds(200), context, std::move(then));
}

} // namespace main_window
