// How long the desktop animates a window taken off the screen: the
// screens are frozen only once that is over, or the window's ghost shows.
#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <chrono>
#include <optional>

namespace main_window {

struct DesktopLooks {
    QProcessEnvironment environment;
    // Our window is an X11 one (the xcb platform, XWayland included).
    bool x11 = false;
    // GNOME's "enable-animations", where it is known.
    std::optional<bool> gnome_animations;
};

// GNOME Shell fades and shrinks a closing window; KWin scales it, unless an
// X11 window asks not to (we do). Elsewhere windows go at once.
std::chrono::milliseconds closing_animation(const DesktopLooks& looks);

// GNOME's animation setting, asked of the desktop's Settings portal once and
// then followed. Unknown until it answers, and off GNOME.
class AnimationSetting : public QObject {
public:
    explicit AnimationSetting(QObject* parent = nullptr);
    std::optional<bool> gnome_animations() const { return enabled; }
    void take(bool on) { enabled = on; }

private:
    std::optional<bool> enabled;
};

} // namespace main_window
