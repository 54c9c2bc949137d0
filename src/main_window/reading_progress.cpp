/*
 * Draws a strip with a progress bar, a part count and a Stop button over the foot of another
 * widget, as that widget's sibling. begin() arms a one-shot timer whose timeout places and shows
 * the strip, update() changes what it displays without showing it, and end() disarms the timer and
 * hides it, so a reading shorter than the delay never appears. An event filter on the box keeps
 * the strip in place as the box moves or resizes. The Stop button only emits stop_requested;
 * hiding waits for end().
 */
#include "main_window/reading_progress.h"

#include "main_window/style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace main_window {

namespace {

constexpr int BAR_HEIGHT = 6;
// Inside the box's rounded corners.
constexpr int INSET = 10;
// Its own sheet, over the window's: a small button and a bar in the brand's
// navy, the window's own rules untouched.
constexpr auto SHEET =
    "QPushButton#stopButton { padding: 2px 12px; font-size: 12px; border-radius: 6px; }\n"
    "QWidget#readingProgress { background-color: #FFFFFF; }\n"
    "QProgressBar#readingBar { background-color: #E9E9EF; border: none; border-radius: 3px; }\n"
    "QProgressBar#readingBar::chunk { background-color: %1; border-radius: 3px; }\n";

} // namespace

ReadingProgress::ReadingProgress(QWidget* box)
    : QWidget(box->parentWidget())
    , box(box)
    , bar(new QProgressBar(this))
    , count(new QLabel(this))
    , stop(new QPushButton(QStringLiteral("Stop"), this)) {
    setObjectName(QStringLiteral("readingProgress"));
    setAccessibleName(QStringLiteral("Reading progress"));
    setStyleSheet(QString::fromLatin1(SHEET).arg(BRAND_NAVY));
    // A plain QWidget subclass paints no style sheet background without this, and the box's text
    // would show through.
    setAttribute(Qt::WA_StyledBackground);
    bar->setObjectName(QStringLiteral("readingBar"));
    bar->setAccessibleName(QStringLiteral("Parts read"));
    bar->setTextVisible(false);
    bar->setFixedHeight(BAR_HEIGHT);
    count->setAccessibleName(QStringLiteral("Reading progress text"));
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setAccessibleName(QStringLiteral("Stop reading"));
    stop->setToolTip(QStringLiteral("Stop reading (Esc)"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bar, 1);
    row->addWidget(count);
    row->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, &ReadingProgress::stop_requested);
    delay.setSingleShot(true);
    delay.setInterval(PROGRESS_DELAY);
    connect(&delay, &QTimer::timeout, this, [this] {
        place();
        show();
    });
    update(0, 1);
    // Hidden explicitly, or showing the parent would show this child with it.
    hide();
    box->installEventFilter(this);
}

bool ReadingProgress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place();
    return QWidget::eventFilter(watched, event);
}

void ReadingProgress::place() {
    const int height = sizeHint().height();
    const QRect area = box->geometry();
    // Box and strip share a parent, so the box's geometry needs no mapping. QRect::bottom() is the
    // last row inside, hence the + 1: a box on rows 200 to 499 and a strip 24 high give a top of
    // 466, a last row of 489 and 10 rows free below.
    setGeometry(area.left() + INSET, area.bottom() - INSET - height + 1, area.width() - 2 * INSET,
                height);
    raise();
}

void ReadingProgress::begin() {
    update(0, 1);
    delay.start();
}

void ReadingProgress::update(int done, int total) {
    if (total <= 1) {
        bar->setRange(0, 0); // busy, with nothing to count
        count->clear();
        bar->setAccessibleDescription(QStringLiteral("Reading"));
        return;
    }
    // Range before value: QProgressBar ignores a value outside its current range.
    bar->setRange(0, total);
    bar->setValue(done);
    const QString text = QStringLiteral("%1 of %2 parts").arg(done).arg(total);
    count->setText(text);
    bar->setAccessibleDescription(text);
}

void ReadingProgress::end() {
    delay.stop();
    hide();
}

} // namespace main_window
