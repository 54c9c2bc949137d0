#include "selection_overlay/session.h"

#include "app/session.h"
#include "selection_overlay/overlay.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <utility>

namespace selection_overlay::internal {

int round_half_even(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below + 1.0;
    if (fraction < 0.5)
        rounded = below;
    else if (fraction == 0.5)
        rounded = std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
    return static_cast<int>(rounded);
}

} // namespace selection_overlay::internal

namespace {

constexpr int MIN_SELECTION = 3;

QString grab_failed() {
    return QStringLiteral("The screen could not be captured.");
}

const QColor DIM_COLOR(0, 0, 0, 90);
const QColor OUTLINE_COLOR(0, 153, 255);
const QColor BANNER_COLOR(0, 0, 0, 170);

} // namespace

// ---- ScreenOverlay --------------------------------------------------------

ScreenOverlay::ScreenOverlay(QScreen* screen, const QPixmap& pixmap, SelectionSession* session)
    : pixmap(pixmap)
    , session(session) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setWindowTitle(QStringLiteral("Select a screen area"));
    setAccessibleName(QStringLiteral("Screen area selection overlay"));
    setFocusPolicy(Qt::StrongFocus);
    if (screen)
        place_on(screen);
    rest_timer.setSingleShot(true);
    rest_timer.setInterval(selection_overlay::internal::REST_INTERVAL);
    connect(&rest_timer, &QTimer::timeout, this, &ScreenOverlay::rested);
}

void ScreenOverlay::place_on(QScreen* screen) {
    setScreen(screen);
    setGeometry(screen->geometry());
    if (!app_session::is_wayland_session())
        return;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Under XWayland most compositors centre managed X11 windows and put
        // full-screen ones on the focused output; an override-redirect window
        // keeps the place it asks for. KWin keeps a managed one where it
        // asks, and only a managed one gets the keyboard there.
        if (!app_session::is_desktop(QProcessEnvironment::systemEnvironment(), u"KDE"))
            setWindowFlag(Qt::X11BypassWindowManagerHint);
        return;
    }
    // A Wayland client cannot place its windows, only ask for full screen on
    // an output; the output is the native window's screen, so set it there.
    winId();
    windowHandle()->setScreen(screen);
    setWindowState(Qt::WindowFullScreen);
}

ScreenOverlay::~ScreenOverlay() {
    if (session)
        session->overlay_lost(this);
}

QRect ScreenOverlay::physical_rect(const QRect& logical_rect) const {
    using selection_overlay::internal::round_half_even;
    const double sx = static_cast<double>(pixmap.width()) / std::max(1, width());
    const double sy = static_cast<double>(pixmap.height()) / std::max(1, height());
    const QRect scaled(
        round_half_even(logical_rect.x() * sx), round_half_even(logical_rect.y() * sy),
        round_half_even(logical_rect.width() * sx), round_half_even(logical_rect.height() * sy));
    return scaled.intersected(QRect(0, 0, pixmap.width(), pixmap.height()));
}

void ScreenOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Last statement: the session may close this overlay.
    if (session)
        session->cancel();
}

QRect ScreenOverlay::selection() const {
    // A span keeps both corner points whichever way the drag went; a
    // normalized QRect(start, current) would lose them on drags up or to the
    // left.
    return QRect::span(*start, *current);
}

void ScreenOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    start = event->position().toPoint();
    current = start;
    rested_on.reset();
    update();
}

void ScreenOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!start)
        return;
    const QPoint moved_to = event->position().toPoint();
    if (moved_to == *current)
        return;
    current = moved_to;
    rest_timer.start();
    update();
    if (rested_on && SelectionSession::delivered_rect(*this, selection()) != rested_on) {
        rested_on.reset();
        if (session)
            session->moved_on();
    }
}

void ScreenOverlay::rested() {
    if (!start || !session)
        return;
    const QRect logical = selection();
    const std::optional<QRect> crop = SelectionSession::delivered_rect(*this, logical);
    if (!crop || crop == rested_on)
        return;
    rested_on = crop;
    session->rest(*this, logical);
}

void ScreenOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !start)
        return;
    // The last move, not the release position, ends the rectangle.
    const QRect selected = selection();
    start.reset();
    current.reset();
    rest_timer.stop();
    rested_on.reset();
    // Last statement: the session may close this overlay.
    if (session)
        session->finish(this, selected);
}

void ScreenOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), pixmap, pixmap.rect());
    painter.fillRect(rect(), DIM_COLOR);

    if (start && current) {
        const QRect selected = selection();
        painter.drawPixmap(selected, pixmap, physical_rect(selected));
        painter.setPen(QPen(OUTLINE_COLOR, 2));
        painter.drawRect(selected);
    }

    const QString hint = selection_overlay::HINT_TEXT.toString();
    const int text_width = painter.fontMetrics().horizontalAdvance(hint);
    const int left = static_cast<int>(std::floor((width() - text_width) / 2.0)) - 14;
    const QRect banner(left, 18, text_width + 28, 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BANNER_COLOR);
    painter.drawRoundedRect(banner, 8, 8, Qt::AbsoluteSize);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(banner, Qt::AlignCenter, hint);
}

void ScreenOverlay::closeEvent(QCloseEvent* event) {
    // Only a close the session did not ask for (the window system's) gets here
    // still attached.
    if (session)
        session->overlay_lost(this);
    QWidget::closeEvent(event);
}

// ---- SelectionSession -----------------------------------------------------

SelectionSession::SelectionSession(std::unique_ptr<selection_overlay::ScreenGrabber> grabber)
    : grabber(std::move(grabber)) {}

SelectionSession::~SelectionSession() {
    done = true;
    close_all();
}

void SelectionSession::start() {
    if (done || started)
        return;
    started = true;
    if (!grabber) {
        fail(grab_failed());
        return;
    }
    // The answer may come at once or later; a session destroyed meanwhile
    // takes its grabber along, which then never answers.
    const QPointer<SelectionSession> self(this);
    grabber->grab(
        [self](QList<selection_overlay::ScreenGrab> grabs) {
            if (self)
                self->show_overlays(grabs);
        },
        [self](const QString& message) {
            if (self)
                self->fail(message);
        });
}

void SelectionSession::show_overlays(const QList<selection_overlay::ScreenGrab>& grabs) {
    if (done || !overlays.isEmpty())
        return;
    if (grabs.isEmpty()) {
        // Nothing to show, and no input could ever end the session.
        QTimer::singleShot(0, this, &SelectionSession::cancel);
        return;
    }
    // Every screen was frozen before the first overlay exists, so no overlay
    // can appear in any grab.
    for (const auto& grab : grabs)
        // Owned by Qt: WA_DeleteOnClose destroys it after close_all().
        overlays.append(new ScreenOverlay(grab.screen, grab.pixmap, this));
    for (const auto& overlay : overlays)
        overlay->show();

    const QPoint pointer = QCursor::pos();
    ScreenOverlay* focus = overlays.first();
    for (const auto& overlay : overlays) {
        if (overlay->geometry().contains(pointer)) {
            focus = overlay;
            break;
        }
    }
    focus->activateWindow();
    focus->setFocus(Qt::ActiveWindowFocusReason);
    // No window manager hands an override-redirect window the keyboard:
    // take it, or Escape goes to whatever had the focus before.
    if (focus->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) {
        focus->grabKeyboard();
        keyboard_holder = focus;
    }
}

void SelectionSession::fail(const QString& message) {
    if (done)
        return;
    failure_message = message.isEmpty() ? grab_failed() : message;
    // Ended from the event loop, never inside start(), so the caller sees
    // the same order of events as with an overlay.
    QTimer::singleShot(0, this, &SelectionSession::cancel);
}

std::optional<QRect> SelectionSession::delivered_rect(const ScreenOverlay& overlay,
                                                      const QRect& logical_rect) {
    if (logical_rect.width() < MIN_SELECTION || logical_rect.height() < MIN_SELECTION)
        return std::nullopt;
    const QRect crop = overlay.physical_rect(logical_rect);
    if (crop.width() < MIN_SELECTION || crop.height() < MIN_SELECTION)
        return std::nullopt;
    return crop;
}

std::optional<QImage> SelectionSession::delivered_crop(const ScreenOverlay& overlay,
                                                       const QRect& logical_rect) {
    const std::optional<QRect> crop = delivered_rect(overlay, logical_rect);
    if (!crop)
        return std::nullopt;
    // Cut from the frozen grab the overlay shows, never from a new grab.
    return overlay.pixmap.copy(*crop).toImage();
}

void SelectionSession::rest(const ScreenOverlay& overlay, const QRect& logical_rect) {
    if (done)
        return;
    if (const std::optional<QImage> crop = delivered_crop(overlay, logical_rect))
        Q_EMIT resting(*crop);
}

void SelectionSession::moved_on() {
    if (!done)
        Q_EMIT selection_changed();
}

void SelectionSession::finish(ScreenOverlay* overlay, const QRect& logical_rect) {
    if (done)
        return;
    const std::optional<QImage> image =
        overlay ? delivered_crop(*overlay, logical_rect) : std::nullopt;
    if (!image) {
        cancel();
        return;
    }
    done = true;
    close_all();
    Q_EMIT captured(*image);
}

void SelectionSession::cancel() {
    if (done)
        return;
    done = true;
    close_all();
    Q_EMIT cancelled();
}

void SelectionSession::close_all() {
    // Take the list first: closing may run event handlers that look at it.
    const QList<QPointer<ScreenOverlay>> closing = std::exchange(overlays, {});
    if (const QPointer<ScreenOverlay> holder = std::exchange(keyboard_holder, nullptr))
        holder->releaseKeyboard();
    for (const auto& overlay : closing) {
        if (!overlay)
            continue;
        overlay->detach();
        overlay->close();
    }
}

void SelectionSession::overlay_lost(ScreenOverlay* overlay) {
    overlay->detach();
    overlays.removeAll(overlay);
    cancel();
}
