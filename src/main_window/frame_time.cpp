#include "main_window/off_screen_p.h"

#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace main_window {

std::chrono::milliseconds frame_time(const QWindow* window) {
    const QScreen* const screen = window ? window->screen() : nullptr;
    // A screen that reports no rate, or a wild one, is taken as 60 Hz.
    double hertz = screen ? screen->refreshRate() : 0.0;
    if (!(hertz >= 20.0 && hertz <= 500.0))
        hertz = 60.0;
    return std::chrono::milliseconds(static_cast<int>(std::ceil(1000.0 / hertz)));
}

} // namespace main_window
