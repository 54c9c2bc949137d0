// The application's one window: header card, command buttons, the captured-
// text box with its status line, and the text tool commands.
#pragma once

#include "app_paths.h"
#include "ocr_engine.h"
#include "tarnbeck_config.h"

#include <QLatin1StringView>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

class GlobalHotkey;
class QCloseEvent;
class QImage;
class QLabel;
class QPushButton;
class SelectionSession;
class SpellCheckTextEdit;
class SpellHighlighter;
struct MainWindowTestAccess;

namespace main_window {

namespace detail {

// Joins string literals at compile time, so the style sheet and the footer
// can be built from the named constants they use.
template <std::size_t... N> constexpr auto join(const char (&... parts)[N]) {
    std::array<char, (N + ... + 0) - sizeof...(N) + 1> out{};
    std::size_t at = 0;
    ((std::copy_n(parts, N - 1, out.begin() + at), at += N - 1), ...);
    return out;
}

template <std::size_t N> constexpr QLatin1StringView view(const char (&text)[N]) {
    return QLatin1StringView(text, N - 1);
}

template <std::size_t N> constexpr QLatin1StringView view(const std::array<char, N>& text) {
    return QLatin1StringView(text.data(), N - 1);
}

inline constexpr char BRAND_RED[] = "#AC1D39";
inline constexpr char BRAND_NAVY[] = "#233966";
inline constexpr char BRAND_GRAY[] = "#D8D9D9";
inline constexpr char INK[] = "#1E2328";
inline constexpr auto FOOTER_TEXT =
    join("\xA9 2026 Korvane. All rights reserved. - ", tarnbeck_config::DISPLAY_VERSION);

inline constexpr auto STYLE =
    join("* { font-family: \"Segoe UI Variable\", \"Segoe UI\", \"Helvetica Neue\", Arial, "
         "sans-serif; }\n",
         "QWidget#rootWindow { background-color: ", BRAND_GRAY, "; }\n", "QLabel { color: ", INK,
         "; }\n",
         "QFrame#headerCard { background-color: #FFFFFF; border: none; border-radius: 12px; }\n",
         "QFrame#headerCard QLabel { border: none; background: transparent; }\n",
         "QLabel#taglineLabel { color: ", BRAND_NAVY, "; font-size: 16px; font-weight: 700; }\n",
         "QPushButton#tipsButton { background-color: ", BRAND_NAVY,
         "; color: #FFFFFF; border: none; border-radius: 6px; padding: 4px 14px; font-size: 12px; "
         "font-weight: 600; }\n",
         "QPushButton#tipsButton:hover { background-color: #2C4680; }\n",
         "QPushButton#tipsButton:pressed { background-color: #1B2C50; }\n",
         "QLabel#instructionsLabel { color: #3C3C46; font-size: 13px; }\n",
         "QPushButton { background-color: #FFFFFF; color: ", INK,
         "; border: 1px solid #D7D7DF; border-radius: 8px; padding: 9px 16px; font-size: 13px; "
         "font-weight: 600; }\n",
         "QPushButton:hover { background-color: #F3F3F7; }\n",
         "QPushButton:pressed { background-color: #E9E9EF; }\n",
         "QPlainTextEdit { background-color: #FFFFFF; color: ", INK,
         "; border: none; border-radius: 10px; padding: 10px; font-size: 14px; "
         "selection-background-color: ",
         BRAND_RED, "; selection-color: #FFFFFF; }\n", "QPlainTextEdit:focus { border: 2px solid ",
         BRAND_RED, "; }\n", "QLabel#statusLabel { color: #3F3F49; font-size: 12px; }\n",
         "QLabel#footerLabel { color: #52525C; font-size: 11px; }\n");

} // namespace detail

inline constexpr int MAX_CHARACTERS = 10000;
inline constexpr int WINDOW_WIDTH = 720;
inline constexpr int WINDOW_HEIGHT = 600;
inline constexpr int LOGO_HEIGHT = 92;
inline constexpr QLatin1StringView HOTKEY{"<ctrl>+<shift>+s"};
inline constexpr QLatin1StringView HOTKEY_DISPLAY{"Ctrl+Shift+S"};
inline constexpr QLatin1StringView BRAND_RED = detail::view(detail::BRAND_RED);
inline constexpr QLatin1StringView BRAND_NAVY = detail::view(detail::BRAND_NAVY);
inline constexpr QLatin1StringView BRAND_GRAY = detail::view(detail::BRAND_GRAY);
inline constexpr QLatin1StringView INK = detail::view(detail::INK);
inline constexpr QLatin1StringView APP_VERSION = detail::view(tarnbeck_config::DISPLAY_VERSION);
// Latin-1, so the byte 0xA9 is the copyright sign.
inline constexpr QLatin1StringView FOOTER_TEXT = detail::view(detail::FOOTER_TEXT);
// Installed on the application object, so dialogs and overlays share it.
inline constexpr QLatin1StringView STYLE = detail::view(detail::STYLE);

} // namespace main_window

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Reads its logo and icon from assets_folder.
    explicit MainWindow(const QString& assets_folder = app_paths::assets_folder());
    ~MainWindow() override;

public Q_SLOTS:
    void begin_selection();
    void copy_text();
    void clear_text();
    void update_status();
    void remove_em_dashes();
    void check_ai_signs();
    void show_tips();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend struct MainWindowTestAccess;

    void build_ui(const QString& assets_folder);
    void style_title_bar();
    void start_hotkey();
    bool selection_in_progress() const;
    void start_session();
    void release_session();
    void on_cancelled();
    void on_captured(const QImage& image);
    void recognise(const QImage& image);
    QString read_text(const QImage& image);
    void after_recognition();
    void append_text(const QString& text);
    void enforce_character_limit();
    QString tips_html() const;
    void set_status(const QString& text);

    QPointer<SelectionSession> session;
    // Accepted request waiting for its 200 ms delay; counts as in progress.
    bool session_pending = false;
    QPushButton* tips_button = nullptr;
    QPushButton* capture_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* dash_button = nullptr;
    QPushButton* ai_check_button = nullptr;
    SpellCheckTextEdit* text_box = nullptr;
    SpellHighlighter* highlighter = nullptr;
    QLabel* status_label = nullptr;
    std::unique_ptr<GlobalHotkey> hotkey;
    ocr_engine::Engine engine;
    // What came while recognition waited, taken up once it has ended: a new
    // selection asked for, the delay of one accepted just before recognition
    // began running out, or a close that ended the recognition.
    bool selection_requested_meanwhile = false;
    bool session_start_deferred = false;
    bool closed_meanwhile = false;
};
