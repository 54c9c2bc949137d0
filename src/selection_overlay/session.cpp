#include "selection_overlay/session.h"

#include "app/session.h"
#include "selection_overlay/keyboard_focus_p.h"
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

namespace {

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
}

void ScreenOverlay::place_on(QScreen* screen) {
    setScreen(screen);
    setGeometry(screen->geometry());
    desktop_origin = screen->geometry().topLeft();
    // Where Qt scales the platform's pixels itself, the desktop is in those
    // pixels (session.h), and Qt keeps the screen's corner at its native place.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform == QLatin1String("windows"))
        desktop_scale = screen->devicePixelRatio();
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
    return selection_overlay::physical_rect(size(), pixmap.size(), logical_rect);
}

QRect ScreenOverlay::desktop_rect() const {
    return {desktop_origin, (QSizeF(size()) * desktop_scale).toSize()};
}

QRect ScreenOverlay::to_desktop(const QRect& logical_rect) const {
    using selection_overlay::internal::round_half_even;
    return {desktop_origin + QPoint(round_half_even(logical_rect.x() * desktop_scale),
                                    round_half_even(logical_rect.y() * desktop_scale)),
            QSize(round_half_even(logical_rect.width() * desktop_scale),
                  round_half_even(logical_rect.height() * desktop_scale))};
}

QRectF ScreenOverlay::pixmap_area(const QRectF& area) const {
    const double sx = static_cast<double>(pixmap.width()) / std::max(1, width());
    const double sy = static_cast<double>(pixmap.height()) / std::max(1, height());
    return {area.x() * sx, area.y() * sy, area.width() * sx, area.height() * sy};
}

QPoint ScreenOverlay::desktop_position(const QMouseEvent& event) const {
    return desktop_origin + (event.position() * desktop_scale).toPoint();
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

void ScreenOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !session)
        return;
    dragging = true;
    session->press(desktop_position(*event));
}

void ScreenOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (dragging && session)
        session->drag_to(desktop_position(*event));
}

void ScreenOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging)
        return;
    dragging = false;
    // Last statement: the session may close this overlay.
    if (session)
        session->release();
}

void ScreenOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), pixmap, pixmap.rect());
    painter.fillRect(rect(), DIM_COLOR);

    if (const std::optional<QRect> selected = session ? session->selection() : std::nullopt) {
        // This overlay's part of the selection, undimmed exactly as the
        // frozen image lies under it; the outline runs on to the other parts.
        const auto local = [this](const QRect& desktop) {
            const QRectF moved = desktop.translated(-desktop_origin);
            return QRectF(moved.topLeft() / desktop_scale, moved.size() / desktop_scale);
        };
        if (const QRect part = selected->intersected(desktop_rect()); !part.isEmpty())
            painter.drawPixmap(local(part), pixmap, pixmap_area(local(part)));
        painter.setPen(QPen(OUTLINE_COLOR, 2));
        painter.drawRect(local(*selected));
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
    : grabber(std::move(grabber)) {
    rest_timer.setSingleShot(true);
    rest_timer.setInterval(selection_overlay::internal::REST_INTERVAL);
    connect(&rest_timer, &QTimer::timeout, this, &SelectionSession::rested);
}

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
        selection_overlay::refocus_when_managed(*focus);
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

QList<selection_overlay::FrozenScreen> SelectionSession::frozen_screens() const {
    QList<selection_overlay::FrozenScreen> screens;
    for (const auto& overlay : overlays)
        if (overlay)
            screens.append({overlay->desktop_rect(), overlay->pixmap});
    return screens;
}

std::optional<selection_overlay::CropPlan>
SelectionSession::plan_for(const QRect& desktop_rect) const {
    return selection_overlay::plan_crop(frozen_screens(), desktop_rect);
}

std::optional<QRect> SelectionSession::selection() const {
    if (!drag || done)
        return std::nullopt;
    // A span keeps both corner points whichever way the drag went; a
    // normalized QRect(start, current) would lose them on drags up or to the
    // left.
    return QRect::span(drag->start, drag->current);
}

void SelectionSession::repaint_overlays(const QRect& before, const QRect& now) {
    // The outline is drawn 2 pixels wide on the edges.
    const QRect touched = before.united(now).adjusted(-2, -2, 2, 2);
    for (const auto& overlay : overlays)
        if (overlay && overlay->desktop_rect().intersects(touched))
            overlay->update();
}

void SelectionSession::press(const QPoint& at) {
    if (done)
        return;
    const std::optional<QRect> before = selection();
    drag = Drag{at, at};
    rested_on.reset();
    repaint_overlays(before.value_or(QRect()), *selection());
}

void SelectionSession::drag_to(const QPoint& at) {
    if (done || !drag || drag->current == at)
        return;
    const QRect before = *selection();
    drag->current = at;
    rest_timer.start();
    repaint_overlays(before, *selection());
    if (rested_on && plan_for(*selection()) != rested_on) {
        rested_on.reset();
        Q_EMIT selection_changed();
    }
}

void SelectionSession::rested() {
    const std::optional<QRect> selected = selection();
    if (!selected)
        return;
    const std::optional<selection_overlay::CropPlan> plan = plan_for(*selected);
    if (!plan || plan == rested_on)
        return;
    rested_on = plan;
    Q_EMIT resting(selection_overlay::cut_crop(*plan, frozen_screens()));
}

void SelectionSession::release() {
    const std::optional<QRect> selected = selection();
    drag.reset();
    rest_timer.stop();
    rested_on.reset();
    if (!selected)
        return;
    // The last move, not the release position, ends the rectangle.
    finish_at(*selected);
}

void SelectionSession::finish(ScreenOverlay* overlay, const QRect& logical_rect) {
    if (done)
        return;
    if (!overlay) {
        cancel();
        return;
    }
    finish_at(overlay->to_desktop(logical_rect));
}

void SelectionSession::finish_at(const QRect& desktop_rect) {
    if (done)
        return;
    const std::optional<selection_overlay::CropPlan> plan = plan_for(desktop_rect);
    if (!plan) {
        cancel();
        return;
    }
    // Cut from the frozen grabs the overlays show, never from a new grab.
    const QImage image = selection_overlay::cut_crop(*plan, frozen_screens());
    done = true;
    close_all();
    Q_EMIT captured(image);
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
