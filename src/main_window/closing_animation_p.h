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
    // Whether the desktop animates closing windows at all, where known.
    std::optional<bool> animates;
};

// GNOME Shell fades and shrinks a closing window; KWin scales it, unless an
// X11 window asks not to (we do). Elsewhere windows go at once.
std::chrono::milliseconds closing_animation(const DesktopLooks& looks);

// Whether the desktop animates closing windows: on GNOME its
// "enable-animations" (the Settings portal's, followed as it changes), on
// KDE whether KWin has a closing effect loaded (asked again at each
// refresh, for the next time). Unknown until it answers, and elsewhere.
class DesktopAnimations : public QObject {
public:
    explicit DesktopAnimations(QObject* parent = nullptr);
    std::optional<bool> animates() const { return known; }
    void take(bool on) { known = on; }
    void refresh();

private:
    std::optional<bool> known;
};

} // namespace main_window
