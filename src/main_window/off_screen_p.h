// Knowing when a window that was just hidden has left the screen, so that a
// picture of the screens taken next does not show it.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QWindow;

namespace main_window {

// Asks the compositor to take the window down at once when it is hidden
// next, with no closing animation, where it offers a way.
void hide_at_once(QWindow* window);

// Calls `then` once, from the event loop, when `hidden` (hidden just now) is
// off the screen: the window system has taken it down, the compositor's
// `animation` of its leaving is over and it has had time to draw a frame
// without it. Never later than a bound, whatever the system says; not at
// all once `context` is gone.
void when_off_screen(QWindow* hidden, QObject* context, std::chrono::milliseconds animation,
                     std::function<void()> then);

// The time the compositor takes to draw one frame on the window's screen.
std::chrono::milliseconds frame_time(const QWindow* window);

} // namespace main_window
