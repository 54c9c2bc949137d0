// Test-only access to the main window's private operations and asset lookup.
#pragma once

#include "hotkey_listener.h"
#include "main_window.h"
#include "selection_overlay.h"

#include <QString>

namespace main_window::internal {

// The asset path rule with its inputs spelled out, so both kinds of run
// can be checked from one test process.
QString asset_path_for(const QString& name, bool packaged, const QString& data_folder,
                       const QString& source_folder);

// Makes asset_path look in folder/assets instead; an empty folder restores
// the normal rule. Lets a test build the window without its images.
void set_asset_base_override(const QString& folder);

} // namespace main_window::internal

struct MainWindowTestAccess {
    static void append_text(MainWindow& window, const QString& text) { window.append_text(text); }
    static QString tips_html(const MainWindow& window) { return window.tips_html(); }
    static SelectionSession* session(const MainWindow& window) { return window.session.data(); }
    static GlobalHotkey* hotkey(const MainWindow& window) { return window.hotkey.get(); }
};
