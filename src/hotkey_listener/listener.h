// A system-wide hotkey that reports itself as a Qt signal.
#pragma once

#include "hotkey_listener/key_combination.h"

#include <QObject>
#include <memory>

namespace hotkey_listener {
class Listener;
}

// Listens for one key combination in all applications while started.
// triggered() is emitted on the listener's own thread, so receivers on the GUI
// thread get it queued through an automatic connection. A combination without
// a key, or a platform without global keyboard access, simply never
// triggers.
class GlobalHotkey : public QObject {
    Q_OBJECT
public:
    explicit GlobalHotkey(hotkey_listener::KeyCombination combination);
    ~GlobalHotkey() override;

    // Starts listening unless already listening.
    void start();
    // Stops listening, if listening; once it returns no more triggered() comes.
    void stop();
    // Whether a press of the combination is known to reach us: listening,
    // and the system or desktop said the key is bound. A desktop portal
    // answers some time after start().
    bool is_active() const;
    // Whether anyone could press it: false on headless platforms.
    bool has_keyboard() const { return keyboard; }

Q_SIGNALS:
    void triggered();
    // The combination cannot be had here; emitted at most once per start,
    // on the GUI thread, possibly from inside start().
    void unavailable(hotkey_listener::Unavailable why);

private:
    void on_trigger();

    const hotkey_listener::KeyCombination combination;
    std::unique_ptr<hotkey_listener::Listener> listener;
    bool keyboard = false;

    friend class GlobalHotkeyTestAccess;
};
