#include "main_window/reading_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace main_window {

namespace {

constexpr int BAR_HEIGHT = 6;

} // namespace

ReadingProgress::ReadingProgress(QWidget* parent)
    : QWidget(parent)
    , bar(new QProgressBar(this))
    , count(new QLabel(this))
    , stop(new QPushButton(QStringLiteral("Stop"), this)) {
    setObjectName(QStringLiteral("readingProgress"));
    setAccessibleName(QStringLiteral("Reading progress"));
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
    connect(&delay, &QTimer::timeout, this, &QWidget::show);
    update(0, 1);
    hide();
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
