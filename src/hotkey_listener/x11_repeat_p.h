// X11 key repeat, told apart from fresh presses; its own header so that the
// tests reach it and no other back end needs it.
#pragma once

#include <cstdint>

namespace hotkey_listener {

// Tells key repeat from a fresh press in the X11 event stream. X autorepeat
// sends a release and a press of the held key at the same moment; a person
// cannot release and press again within a millisecond.
class KeyRepeatFilter {
public:
    // True for a press that starts a new keystroke, false for a repeat.
    bool on_press(std::uint8_t keycode, std::uint32_t time) {
        const bool repeat =
            released_keycode == keycode && static_cast<std::uint32_t>(time - released_at) <= 1;
        released_keycode = 0;
        return !repeat;
    }
    void on_release(std::uint8_t keycode, std::uint32_t time) {
        released_keycode = keycode;
        released_at = time;
    }
    // Any other key event in between means the release was a real one.
    void on_other_event() { released_keycode = 0; }

private:
    std::uint8_t released_keycode = 0; // 0 is no keycode in X
    std::uint32_t released_at = 0;
};

} // namespace hotkey_listener
