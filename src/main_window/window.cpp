#include "main_window/window.h"

#include "hotkey_listener/listener.h"
#include "main_window/hotkey_choice.h"
#include "main_window/placement.h"
#include "main_window/reading_progress.h"
#include "main_window/spell_text_edit.h"
#include "main_window/style.h"
#include "main_window/window_p.h"
#include "ocr_engine/engine.h"
#include "selection_overlay/session.h"
#include "spellcheck/highlighter.h"
#include "text_tools/text_tools.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <utility>

namespace {

using namespace main_window;

// Code points, not UTF-16 units: a surrogate pair is one character.
qsizetype count_characters(const QString& text) {
    return text.size() -
           std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLowSurrogate(); });
}

// The last `keep` code points of the text; never starts inside a pair.
QString last_characters(const QString& text, qsizetype keep) {
    qsizetype to_drop = count_characters(text) - keep;
    qsizetype at = 0;
    while (to_drop > 0 && at < text.size()) {
        ++at;
        while (at < text.size() && text.at(at).isLowSurrogate())
            ++at;
        --to_drop;
    }
    return text.mid(at);
}

// Always a comma, whatever the locale: "10,000".
QString with_thousands(qsizetype value) {
    QString digits = QString::number(value);
    const qsizetype first = digits.startsWith(u'-') ? 1 : 0;
    for (qsizetype at = digits.size() - 3; at > first; at -= 3)
        digits.insert(at, u',');
    return digits;
}

QString count_line(qsizetype count) {
    return with_thousands(count) + QStringLiteral(" / ") + with_thousands(MAX_CHARACTERS) +
           QStringLiteral(" characters");
}

QPushButton* make_button(const QString& text, const QString& accessible_name, QWidget* parent) {
    auto* const button = new QPushButton(text, parent);
    button->setAccessibleName(accessible_name);
    return button;
}

QLabel* make_label(const QString& text, const QString& accessible_name, const QString& object_name,
                   QWidget* parent) {
    auto* const label = new QLabel(text, parent);
    label->setAccessibleName(accessible_name);
    label->setObjectName(object_name);
    return label;
}

QLabel* make_logo(const QString& assets_folder, QWidget* parent) {
    auto* const logo = new QLabel(parent);
    logo->setAccessibleName(QStringLiteral("Korvane logo"));
    const QPixmap image(app_paths::asset_path(QStringLiteral("korvane_logo.png"), assets_folder));
    if (!image.isNull()) {
        // Scaled in device pixels so the logo stays sharp on high-density screens.
        const qreal ratio = parent->devicePixelRatioF();
        QPixmap scaled =
            image.scaledToHeight(qRound(LOGO_HEIGHT * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        logo->setPixmap(scaled);
    }
    return logo;
}

// The style names Windows and macOS fonts. Where none of them exists (a
// Linux desktop), fall back to faces with Arial's metrics, so the fixed-size
// layout fits as designed instead of taking a wider default face.
void use_metric_compatible_fonts() {
    const QStringList arial_metrics{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("Nimbus Sans")};
    for (const char* family : {"Segoe UI Variable", "Segoe UI", "Helvetica Neue", "Arial"})
        QFont::insertSubstitutions(QString::fromLatin1(family), arial_metrics);
}

} // namespace

MainWindow::MainWindow(const QString& assets_folder, const main_window::RunOptions& options)
    : QWidget(nullptr) {
    setWindowTitle(QStringLiteral(" "));
    const QPixmap app_icon(
        app_paths::asset_path(QStringLiteral("korvane_icon.png"), assets_folder));
    if (!app_icon.isNull())
        QApplication::setWindowIcon(QIcon(app_icon));
    QPixmap blank(64, 64);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));
    setAccessibleName(QStringLiteral("Korvane tarnbeck window"));
    setObjectName(QStringLiteral("rootWindow"));
    use_metric_compatible_fonts();
    qApp->setStyleSheet(STYLE);
    copy_every_capture = options.copy_captures;
    build_ui(assets_folder);
    style_title_bar();
    connect_flow();
    const main_window::HotkeyChoice choice = main_window::choose_hotkey(options.hotkey);
    start_hotkey(choice.combination);
    if (!choice.problem.isEmpty())
        set_status(choice.problem);
    // Loads the dictionary before text arrives; a failed load is latched and silent.
    QTimer::singleShot(300, this, [this] { spell.get_spellchecker(); });
}

// The box and its highlighter ask spell, a member, which is gone before
// QWidget deletes the children; so the box goes first.
MainWindow::~MainWindow() {
    delete text_box;
}

void MainWindow::build_ui(const QString& assets_folder) {
    auto* const root = new QVBoxLayout(this);
    root->setSpacing(10);
    root->setContentsMargins(16, 16, 16, 14);

    auto* const header = new QFrame(this);
    header->setObjectName(QStringLiteral("headerCard"));
    auto* const header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(14, 10, 14, 8);
    header_layout->setSpacing(6);

    auto* const header_row = new QHBoxLayout;
    header_row->setSpacing(14);
    header_row->addWidget(make_logo(assets_folder, header), 0, Qt::AlignVCenter);
    auto* const text_column = new QVBoxLayout;
    text_column->setSpacing(4);
    auto* const tagline = make_label(
        QStringLiteral("Korvane AI Text for School, Work, or Social Media - No Watermark"),
        QStringLiteral("Tagline"), QStringLiteral("taglineLabel"), header);
    tagline->setWordWrap(false);
    text_column->addWidget(tagline);
    auto* const instructions = make_label(
        QStringLiteral("Click \u201CSelect Screen Area\u201D then select the target text on your "
                       "screen. The recognized text is typed into the box below. Misspelled "
                       "words are underlined, right-click for suggestions."),
        QStringLiteral("Instructions"), QStringLiteral("instructionsLabel"), header);
    instructions->setWordWrap(true);
    text_column->addWidget(instructions);
    header_row->addLayout(text_column, 1);
    header_layout->addLayout(header_row);

    auto* const tips_row = new QHBoxLayout;
    tips_row->addStretch();
    tips_button =
        make_button(QStringLiteral("Tips"), QStringLiteral("AI writing tips button"), header);
    tips_button->setObjectName(QStringLiteral("tipsButton"));
    tips_button->setToolTip(QStringLiteral("Common signs that text was written by AI"));
    tips_button->setCursor(Qt::PointingHandCursor);
    tips_row->addWidget(tips_button);
    header_layout->addLayout(tips_row);
    root->addWidget(header);

    auto* const capture_row = new QHBoxLayout;
    // Its text names the hotkey, once that is chosen.
    capture_button = make_button({}, QStringLiteral("Select screen area button"), this);
    copy_button =
        make_button(QStringLiteral("Copy"), QStringLiteral("Copy captured text button"), this);
    clear_button =
        make_button(QStringLiteral("Clear"), QStringLiteral("Clear captured text button"), this);
    capture_row->addWidget(capture_button);
    capture_row->addWidget(copy_button);
    capture_row->addWidget(clear_button);
    root->addLayout(capture_row);

    auto* const tools_row = new QHBoxLayout;
    dash_button = make_button(QStringLiteral("Remove Em Dashes"),
                              QStringLiteral("Remove em dashes button"), this);
    ai_check_button = make_button(QStringLiteral("Check for AI Signs"),
                                  QStringLiteral("Check for AI signs button"), this);
    tools_row->addWidget(dash_button);
    tools_row->addWidget(ai_check_button);
    root->addLayout(tools_row);

    text_box = new SpellCheckTextEdit(&spell, this);
    text_box->setAccessibleName(QStringLiteral("Captured text"));
    text_box->setPlaceholderText(
        QStringLiteral("Captured text will appear here (up to 10,000 characters)..."));
    connect(text_box, &QPlainTextEdit::textChanged, this, &MainWindow::on_text_changed);
    highlighter = new SpellHighlighter(text_box->document(), &spell);
    // An ignored word loses its underlines in every paragraph.
    connect(text_box, &SpellCheckTextEdit::word_ignored, highlighter,
            &SpellHighlighter::rehighlight);
    root->addWidget(text_box);
    progress = new main_window::ReadingProgress(text_box);

    status_row = new QHBoxLayout;
    status_label = make_label({}, QStringLiteral("Status"), QStringLiteral("statusLabel"), this);
    // A long message (a portal's failure with its remedy) wraps onto a second
    // line, for which room is kept: the box never moves as messages change.
    status_label->setWordWrap(true);
    status_label->ensurePolished(); // its font is the style sheet's
    status_label->setMinimumHeight(STATUS_LINES * status_label->fontMetrics().lineSpacing());
    status_row->addWidget(status_label, 1);
    status_row->addStretch();
    footer_label = make_label(QString(FOOTER_TEXT), QStringLiteral("About"),
                              QStringLiteral("footerLabel"), this);
    status_row->addWidget(footer_label);
    root->addLayout(status_row);

    connect(tips_button, &QPushButton::clicked, this, &MainWindow::show_tips);
    connect(capture_button, &QPushButton::clicked, this, &MainWindow::on_capture_clicked);
    connect(copy_button, &QPushButton::clicked, this, &MainWindow::copy_text);
    connect(clear_button, &QPushButton::clicked, this, &MainWindow::clear_text);
    connect(dash_button, &QPushButton::clicked, this, &MainWindow::remove_em_dashes);
    connect(ai_check_button, &QPushButton::clicked, this, &MainWindow::check_ai_signs);

    update_status();
    setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    // What the window is for; Tips, first in the tab order, is the aside.
    capture_button->setFocus(Qt::OtherFocusReason);
}

void MainWindow::start_hotkey(const hotkey_listener::KeyCombination& combination) {
    if (hotkey)
        hotkey->stop();
    hotkey_in_use = combination;
    capture_button->setText(QStringLiteral("Select Screen Area (") +
                            main_window::hotkey_text(combination) + u')');
    hotkey = std::make_unique<GlobalHotkey>(combination);
    connect(hotkey.get(), &GlobalHotkey::triggered, this, &MainWindow::begin_selection);
    // Queued: it may come from inside start(), and the answer replaces the hotkey.
    connect(
        hotkey.get(), &GlobalHotkey::unavailable, this,
        [this, combination](hotkey_listener::Unavailable why) {
            on_hotkey_unavailable(combination, why);
        },
        Qt::QueuedConnection);
    hotkey->start();
}

void MainWindow::on_hotkey_unavailable(const hotkey_listener::KeyCombination& combination,
                                       hotkey_listener::Unavailable why) {
    // The default stays silent when it cannot be had: the button still works.
    // One that worked and was taken back is told, whichever it is.
    if (combination != hotkey_in_use || (combination == hotkey_listener::DEFAULT_HOTKEY &&
                                         why != hotkey_listener::Unavailable::lost))
        return;
    set_status(main_window::unavailable_message(combination, why));
    if (main_window::falls_back(why))
        start_hotkey(hotkey_listener::DEFAULT_HOTKEY);
}

void MainWindow::connect_flow() {
    connect(flow, &CaptureFlow::leaving, this, [this] {
        copy_this_capture = std::exchange(copy_next_capture, false);
        leave_screen();
    });
    connect(flow, &CaptureFlow::returning, this, &MainWindow::come_back);
    connect(flow, &CaptureFlow::reading_started, this, &MainWindow::await_text);
    connect(flow, &CaptureFlow::reading_started, progress, &main_window::ReadingProgress::begin);
    connect(flow, &CaptureFlow::progressed, progress, &main_window::ReadingProgress::update);
    connect(flow, &CaptureFlow::reading_ended, progress, &main_window::ReadingProgress::end);
    connect(progress, &main_window::ReadingProgress::stop_requested, flow,
            &CaptureFlow::stop_reading);
    // Escape anywhere in the window stops a reading; otherwise it does nothing.
    auto* const escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, flow, &CaptureFlow::stop_reading);
    connect(flow, &CaptureFlow::status, this, [this](const QString& text) {
        set_status(text);
        // The hint takes the place of the cancel's line, never of a message
        // saying what went wrong.
        if (text == CANCELLED_STATUS)
            give_hotkey_hint();
    });
    connect(flow, &CaptureFlow::text_read, this, &MainWindow::take_text);
    connect(flow, &CaptureFlow::failed, this, &MainWindow::show_failure);
    connect(flow, &CaptureFlow::reading_ended, this, [this](bool got_text) {
        // Without text the user goes back to where they were.
        if (!got_text && focus_before)
            focus_before->setFocus(Qt::OtherFocusReason);
        if (got_text)
            give_hotkey_hint();
    });
    connect(flow, &CaptureFlow::waiting_request_due, this, &MainWindow::begin_selection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    hotkey->stop();
    // An answer about it still on its way must not start another.
    hotkey_in_use = {};
    // A recognition still running ends now, its Tesseract with it.
    const bool was_selecting = flow->selecting();
    flow->shut_down();
    QWidget::closeEvent(event);
    // Hidden for the selection, the window's close is no last-window close
    // to Qt, which would then run on with no window at all.
    if (was_selecting && event->isAccepted())
        QCoreApplication::quit();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // A button takes only Space outside a dialog; Enter and Return come
    // here, and do what they do on a dialog's buttons.
    auto* const button = qobject_cast<QPushButton*>(focusWidget());
    if (button && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::begin_selection() {
    // One of the window's boxes waits for an answer: overlays now would sit
    // over it deaf to the mouse. Show the box instead.
    if (QWidget* const modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    flow->request(isVisible() && !isMinimized() ? windowHandle() : nullptr);
}

void MainWindow::begin_copied_selection() {
    // Asked for during a selection, it is that selection's text.
    if (flow->selecting())
        copy_this_capture = true;
    else
        copy_next_capture = true;
    begin_selection();
    // A request that went nowhere (a box is open) leaves nothing armed.
    if (!flow->selecting() && !flow->reading())
        copy_next_capture = false;
}

void MainWindow::copy_captures() {
    copy_every_capture = true;
}

void MainWindow::take_text(const QString& text) {
    append_text(text);
    if (!copy_every_capture && !std::exchange(copy_this_capture, false))
        return;
    // Only what just came, not the whole box.
    QGuiApplication::clipboard()->setText(text);
    set_status(QStringLiteral("Text copied to the clipboard."));
}

void MainWindow::await_text() {
    // The text will come into the box: the user goes on there meanwhile.
    text_box->setFocus(Qt::OtherFocusReason);
}

void MainWindow::leave_screen() {
    // Where the user was, so the window can come back to it.
    focus_before = focusWidget();
    // Still on the way back from the last one: where it was asked to go.
    place_before = std::exchange(returning_to, std::nullopt).value_or(pos());
    hide();
}

void MainWindow::come_back() {
    // Restored, whatever the selection ended with, and where it was: set
    // before showing, so the window manager maps it there rather than
    // placing it anew.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    move(place_before);
    // A place the user gave by dragging is Qt's without its having asked for
    // it, so the move above may ask nothing: state it, or the window manager
    // takes the window for one without a place of its own.
    if (QWindow* const window = windowHandle()) {
        window->frameMargins(); // freshly read: a stale frame misplaces it
        window->setFramePosition(place_before);
    }
    show();
    // Some window managers place a mapped window anew all the same; where
    // it went is known only once it is on screen in its frame.
    returning_to = pos();
    raise();
    activateWindow();
    // A capture with text moves on to the box; anything else leaves the user
    // where they were.
    if (focus_before)
        focus_before->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Its exposure tells when the window manager has put it on screen.
    if (QWindow* const window = windowHandle())
        window->installEventFilter(this); // once, however often shown
    follow_screen();
    fit_to_screen();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager's frame arrives after the first show: fit again once
    // it is known.
    if (frame_margins() != fitted_frame)
        fit_to_screen();
    hold_place();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        redraw_if_rescaled();
        hold_place();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::redraw_if_rescaled() {
    // Qt's Wayland platform (6.4) takes an output's scale only when the
    // surface enters it, after the screen change and the whole repaint Qt
    // makes for that: the buffer of the new scale starts empty, and only what
    // changes next is drawn into it. The exposure at the new scale is the
    // first sign of it.
    const qreal ratio = windowHandle()->devicePixelRatio();
    if (ratio == drawn_ratio)
        return;
    drawn_ratio = ratio;
    update();
}

void MainWindow::hold_place() {
    // Until the window is exposed in its frame, moves report where it was
    // before the window manager took it back, and a move made without the
    // frame lands the window's inside where its frame should be. Checked on
    // exposure and on moves, as window managers differ in which comes first.
    const QWindow* const window = windowHandle();
    if (!returning_to || !window || !window->isExposed() || frame_margins().isNull())
        return;
    const QPoint wanted = *std::exchange(returning_to, std::nullopt);
    // Once only: a window manager that insists wins, and later moves are
    // the user's.
    if (pos() != wanted)
        move(wanted);
}

void MainWindow::follow_screen() {
    QWindow* const window = windowHandle();
    if (!window || screen_followed)
        return;
    screen_followed = true;
    connect(window, &QWindow::screenChanged, this, [this] {
        watch_screen_geometry();
        fit_to_screen();
    });
    watch_screen_geometry();
}

void MainWindow::watch_screen_geometry() {
    for (const QMetaObject::Connection& connection : screen_connections)
        disconnect(connection);
    screen_connections.clear();
    QScreen* const where = screen();
    if (!where)
        return;
    screen_connections = {
        connect(where, &QScreen::geometryChanged, this, &MainWindow::fit_to_screen),
        connect(where, &QScreen::availableGeometryChanged, this, &MainWindow::fit_to_screen)};
}

QMargins MainWindow::frame_margins() const {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void MainWindow::fit_to_screen() {
    const QScreen* const where = screen();
    if (!where)
        return;
    fitted_frame = frame_margins();
    const QRect available = where->availableGeometry();
    // The designed size where it fits; on a smaller screen the largest that
    // does, frame included. Only the text box grows, so it takes the loss.
    const QSize room = available.size().shrunkBy(fitted_frame);
    const QSize fitted(std::min(WINDOW_WIDTH, room.width()),
                       std::min(WINDOW_HEIGHT, room.height()));
    if (size() != fitted || minimumSize() != fitted || maximumSize() != fitted)
        setFixedSize(fitted);
    // And where the user put it, unless that would lose it.
    const QRect frame(pos(), fitted.grownBy(fitted_frame));
    const QPoint place = place_on_screen(frame, available, screen_areas());
    if (place != frame.topLeft())
        move(place);
}

void MainWindow::show_failure(const ocr_engine::Failure& failure) {
    const bool unavailable = failure.kind == ocr_engine::FailureKind::unavailable;
    auto* const box = new QMessageBox(
        unavailable ? QMessageBox::Critical : QMessageBox::Warning,
        unavailable ? QStringLiteral("OCR unavailable") : QStringLiteral("Text recognition failed"),
        unavailable ? failure.message
                    : QStringLiteral("The selected area could not be read.\n\n") + failure.message,
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The text box is unchanged; don't leave "Reading text..." standing.
    connect(box, &QMessageBox::finished, this, &MainWindow::update_status);
    box->open();
}

void MainWindow::on_capture_clicked() {
    // Someone who clicks may not know the hotkey does nothing on this
    // desktop: say so once, when this capture is over.
    // A hotkey of the user's choosing that cannot work was told about at start.
    if (!hotkey_hint_given && hotkey_in_use == hotkey_listener::DEFAULT_HOTKEY &&
        hotkey->has_keyboard() && !hotkey->is_active())
        hotkey_hint_due = true;
    begin_selection();
}

void MainWindow::give_hotkey_hint() {
    if (!std::exchange(hotkey_hint_due, false))
        return;
    hotkey_hint_given = true;
    set_status(QString(HOTKEY_HINT));
}

void MainWindow::set_status(const QString& text) {
    status_label->setText(text);
    // A named label is announced by its name only; the description carries the text.
    status_label->setAccessibleDescription(text);
    make_room_for_status();
}

void MainWindow::make_room_for_status() {
    // The footer steps aside while a message needs more than the lines kept
    // for it beside the footer, as a status bar's passing message covers it.
    const QMargins margins = layout()->contentsMargins();
    const int row = width() - margins.left() - margins.right();
    const int beside = row - footer_label->sizeHint().width() - status_row->spacing();
    const QFontMetrics metrics = status_label->fontMetrics();
    const int needed = metrics
                           .boundingRect(QRect(0, 0, std::max(beside, 1), QWIDGETSIZE_MAX),
                                         Qt::TextWordWrap, status_label->text())
                           .height();
    footer_label->setVisible(needed <= STATUS_LINES * metrics.lineSpacing());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    make_room_for_status();
}

void MainWindow::on_text_changed() {
    // Some changes touch no character (an input method's empty commit when
    // the box gets the focus): the status line keeps what it says then.
    if (text_box->toPlainText() != counted_text)
        update_status();
}

void MainWindow::update_status() {
    counted_text = text_box->toPlainText();
    set_status(count_line(count_characters(counted_text)));
}

void MainWindow::append_text(const QString& text) {
    // A result over the cap leaves nothing of the box but its own newest
    // part: put in only that, never the whole (which can take minutes).
    if (count_characters(text) > MAX_CHARACTERS) {
        replace_capped(last_characters(text, MAX_CHARACTERS));
    } else {
        QTextCursor cursor = text_box->textCursor();
        cursor.movePosition(QTextCursor::End);
        if (!text_box->document()->isEmpty())
            cursor.insertText(QStringLiteral("\n\n"));
        cursor.insertText(text);
        text_box->setTextCursor(cursor);
        enforce_character_limit();
    }
    // The user goes on in the box, at the end of what just came in; a
    // button keeping the focus would take the next Space.
    text_box->setFocus(Qt::OtherFocusReason);
    text_box->ensureCursorVisible();
}

void MainWindow::enforce_character_limit() {
    const QString text = text_box->toPlainText();
    if (count_characters(text) <= MAX_CHARACTERS)
        return;
    replace_capped(last_characters(text, MAX_CHARACTERS));
}

void MainWindow::replace_capped(const QString& kept) {
    {
        const QSignalBlocker blocker(text_box);
        text_box->setPlainText(kept);
    }
    text_box->moveCursor(QTextCursor::End);
    update_status();
}

void MainWindow::copy_text() {
    const QString text = text_box->toPlainText();
    if (text.isEmpty()) {
        set_status(QStringLiteral("Nothing to copy yet."));
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    set_status(QStringLiteral("Copied ") + with_thousands(count_characters(text)) +
               QStringLiteral(" characters to the clipboard."));
}

void MainWindow::clear_text() {
    text_box->clear();
    update_status();
}

void MainWindow::remove_em_dashes() {
    try {
        const auto [new_text, count] =
            text_tools::remove_em_dashes(text_box->toPlainText().toStdString());
        if (count == 0) {
            set_status(QStringLiteral("No em dashes found."));
            return;
        }
        const QString replaced = QString::fromStdString(new_text);
        text_box->setPlainText(replaced);
        QTextCursor cursor = text_box->textCursor();
        cursor.movePosition(QTextCursor::End);
        text_box->setTextCursor(cursor);
        set_status(QStringLiteral("Removed ") + QString::number(count) +
                   QStringLiteral(" em dash") + (count == 1 ? QString() : QStringLiteral("es")) +
                   QStringLiteral(". ") + count_line(count_characters(replaced)));
    } catch (const std::exception&) {
        set_status(QStringLiteral("Em dashes could not be removed; the text is unchanged."));
    }
}

void MainWindow::check_ai_signs() {
    QString report;
    try {
        const auto analysis = text_tools::analyze_ai_signals(text_box->toPlainText().toStdString());
        report = QString::fromStdString(text_tools::format_ai_report(analysis));
    } catch (const std::exception&) {
        report = QStringLiteral("The text could not be checked.");
    }
    // Plain text, so a line feed always starts a new line.
    const QString title = QStringLiteral("AI text check (heuristic)");
    auto* const box =
        new QMessageBox(QMessageBox::Information, title, report, QMessageBox::Ok, this);
    box->setAccessibleName(title);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::show_tips() {
    auto* const dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAccessibleName(QStringLiteral("AI writing tips"));
    dialog->setWindowTitle(QStringLiteral("Signs text may be AI-written"));
    dialog->setMinimumSize(560, 560);
    dialog->setStyleSheet(QStringLiteral("QDialog { background-color: #FFFFFF; }"));
    auto* const layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(12);

    auto* const browser = new QTextBrowser(dialog);
    browser->setAccessibleName(QStringLiteral("AI writing tips text"));
    browser->setOpenExternalLinks(false);
    browser->setStyleSheet(QStringLiteral("QTextBrowser { border: none; background: #FFFFFF; "
                                          "font-size: 14px; color: ") +
                           INK + QStringLiteral("; }"));
    browser->setHtml(tips_html());
    layout->addWidget(browser, 1);

    auto* const buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->setAccessibleName(QStringLiteral("Close tips"));
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    dialog->open();
}

QString MainWindow::tips_html() const {
    const auto from = [](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    QString html = QStringLiteral("<h2 style=\"color:") + BRAND_NAVY +
                   QStringLiteral("; margin-top:0;\">Common signs text was written by AI</h2>"
                                  "<p style=\"color:#52525C;\">A quick reference. None of these "
                                  "is proof on its own; it is the combination that hints at AI "
                                  "authorship.</p>");
    for (const text_tools::TipSection& section : text_tools::AI_SIGNS_TIPS) {
        html += QStringLiteral("<h3 style=\"color:") + BRAND_RED +
                QStringLiteral("; margin-bottom:4px;\">") + from(section.heading) +
                QStringLiteral("</h3><ul style=\"margin-top:0;\">");
        for (const std::string_view bullet : section.bullets)
            html += QStringLiteral("<li style=\"margin-bottom:4px;\">") + from(bullet) +
                    QStringLiteral("</li>");
        html += QStringLiteral("</ul>");
    }
    return html;
}
