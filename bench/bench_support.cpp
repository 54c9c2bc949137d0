/*
 * Gives the benchmarks a median, a wall-clock timer and a painted page of repeated report text.
 * The functions share no state.
 */
#include "bench_support.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace bench_support {

// Takes its own copy to sort. The list must hold at least one value; an even count averages the
// middle two, so {1, 2, 4, 10} gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double elapsed_ms(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QImage report_page(QSize size, const QRect& area, int repeats) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(QColor(0x1e, 0x23, 0x28));
    // Lines are not wrapped: the clip cuts a long one at the area's right edge.
    painter.setClipRect(area);
    const QString line =
        QStringLiteral("The quarterly report shows steady growth in every region we serve. ")
            .repeated(repeats);
    const int step = QFontMetrics(font).lineSpacing() + 4;
    for (int y = area.top() + step; y < area.bottom() - 5; y += step)
        painter.drawText(area.left() + 8, y, line);
    return image;
}

} // namespace bench_support
