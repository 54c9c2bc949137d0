// The application's one window: header card, command buttons, the captured-
// text box with its status line, and the text tool commands.
#pragma once

#include "app/config.h"
#include "app/paths.h"
#include "hotkey_listener/key_combination.h"
#include "main_window/capture_flow.h"
#include "main_window/literals_p.h"
#include "spellcheck/spellcheck.h"

#include <QLatin1StringView>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class GlobalHotkey;
class QBoxLayout;
class QCloseEvent;
class QKeyEvent;
class QMoveEvent;
class QResizeEvent;
class QShowEvent;
class QLabel;
class QPushButton;
class SpellCheckTextEdit;
class SpellHighlighter;
namespace main_window {
class ReadingProgress;
}
struct MainWindowTestAccess;

namespace main_window {

namespace detail {

inline constexpr auto FOOTER_TEXT =
    join("\xA9 2026 Korvane. All rights reserved. - ", tarnbeck_config::DISPLAY_VERSION);

} // namespace detail

// What the command line asks of the window for this run.
struct RunOptions {
    std::optional<QString> hotkey; // in the user's notation; the default when absent
    bool copy_captures = false;    // each capture's text also goes on the clipboard
};

inline constexpr int MAX_CHARACTERS = 10000;
// Where no system-wide key reaches us (most Wayland desktops), said once
// after the first capture started from the button.
inline constexpr QLatin1StringView HOTKEY_HINT{
    "Ctrl+Shift+S is not active on this desktop; 'tarnbeck --bind-shortcut' makes it one."};
// The lines the status line keeps room for; a message needing more pushes
// the box up.
inline constexpr int STATUS_LINES = 2;
inline constexpr int WINDOW_WIDTH = 720;
inline constexpr int WINDOW_HEIGHT = 600;
inline constexpr int LOGO_HEIGHT = 92;
inline constexpr QLatin1StringView APP_VERSION = detail::view(tarnbeck_config::DISPLAY_VERSION);
// Latin-1, so the byte 0xA9 is the copyright sign.
inline constexpr QLatin1StringView FOOTER_TEXT = detail::view(detail::FOOTER_TEXT);

} // namespace main_window

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Reads its logo and icon from assets_folder.
    explicit MainWindow(const QString& assets_folder = app_paths::assets_folder(),
                        const main_window::RunOptions& options = {});
    ~MainWindow() override;

    // From now on, each capture's text also goes on the clipboard.
    void copy_captures();

public Q_SLOTS:
    void begin_selection();
    // A selection whose text also goes on the clipboard.
    void begin_copied_selection();
    void copy_text();
    void clear_text();
    void update_status();
    void remove_em_dashes();
    void check_ai_signs();
    void show_tips();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct MainWindowTestAccess;

    void build_ui(const QString& assets_folder);
    void style_title_bar();
    void start_hotkey(const hotkey_listener::KeyCombination& combination);
    void on_hotkey_unavailable(const hotkey_listener::KeyCombination& combination,
                               hotkey_listener::Unavailable why);
    void connect_flow();
    void leave_screen();
    void await_text();
    void come_back();
    void follow_screen();
    void watch_screen_geometry();
    QMargins frame_margins() const;
    void fit_to_screen();
    void hold_place();
    void redraw_if_rescaled();
    void show_failure(const ocr_engine::Failure& failure);
    void append_text(const QString& text);
    void take_text(const QString& text);
    void enforce_character_limit();
    void replace_capped(const QString& kept);
    QString tips_html() const;
    void set_status(const QString& text);
    void make_room_for_status();
    void give_hotkey_hint();
    void on_text_changed();
    void on_capture_clicked();

    // Where the user was when the selection began.
    QPointer<QWidget> focus_before;
    QPoint place_before;
    // Where the window went back to, until it is seen there in its frame.
    std::optional<QPoint> returning_to;
    // The frame the size was last fitted for, and the screen followed.
    QMargins fitted_frame;
    bool screen_followed = false;
    // The device pixel ratio the window was last exposed at.
    qreal drawn_ratio = 0;
    QList<QMetaObject::Connection> screen_connections;
    QPushButton* tips_button = nullptr;
    QPushButton* capture_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* dash_button = nullptr;
    QPushButton* ai_check_button = nullptr;
    // Asked by text_box and highlighter, which the destructor deletes first.
    spellcheck::LazySpellChecker spell;
    SpellCheckTextEdit* text_box = nullptr;
    SpellHighlighter* highlighter = nullptr;
    QLabel* status_label = nullptr;
    QLabel* footer_label = nullptr;
    QBoxLayout* status_row = nullptr;
    main_window::ReadingProgress* progress = nullptr;
    std::unique_ptr<GlobalHotkey> hotkey;
    hotkey_listener::KeyCombination hotkey_in_use;
    // Whether a capture's text also goes on the clipboard: every one, the
    // one of the next selection, or the one of the selection under way.
    bool copy_every_capture = false;
    bool copy_next_capture = false;
    bool copy_this_capture = false;
    // A child, so that what it holds is found under the window.
    CaptureFlow* const flow = new CaptureFlow(this);
    // The box's text as the count line last counted it.
    QString counted_text;
    // The hotkey hint: due after this capture, and once given, never again.
    bool hotkey_hint_due = false;
    bool hotkey_hint_given = false;
};
