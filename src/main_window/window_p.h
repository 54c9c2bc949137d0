// Test-only access to the main window's private operations.
#pragma once

#include "hotkey_listener/listener.h"
#include "main_window/window.h"
#include "selection_overlay/session.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>

// Forwards static calls to the private side of MainWindow, which lets it in as a friend. Session,
// grabber factory and engine are reached through the window's CaptureFlow, the rest on the window
// itself. Everything is inline and keeps no state, so each call acts on the window passed in.
struct MainWindowTestAccess {
    static void append_text(MainWindow& window, const QString& text) { window.append_text(text); }
    static QString tips_html(const MainWindow& window) { return window.tips_html(); }
    static SelectionSession* session(const MainWindow& window) {
        return window.flow->current_session();
    }
    static CaptureFlow& flow(MainWindow& window) { return *window.flow; }
    // The window keeps ownership, and the result is null while it holds no hotkey object.
    static GlobalHotkey* hotkey(const MainWindow& window) { return window.hotkey.get(); }
    static void
    use_grabbers(MainWindow& window,
                 std::function<std::unique_ptr<selection_overlay::ScreenGrabber>()> make_grabber) {
        window.flow->set_grabber_factory(std::move(make_grabber));
    }
    static ocr_engine::Engine& engine(MainWindow& window) { return window.flow->engine(); }
    static void set_status(MainWindow& window, const QString& text) { window.set_status(text); }
};
