// Helpers shared by the benchmarks: medians, timing, and a page of text.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>
#include <vector>

namespace bench_support {

double median(std::vector<double> values);

// Wall-clock milliseconds the work took.
double elapsed_ms(const std::function<void()>& work);

// CPU milliseconds (user and system) of all finished child processes so far;
// nothing where the system does not report it.
std::optional<double> children_cpu_ms();

// A white image with lines of dark report text inside `area`: `repeats`
// copies of one sentence a line, 8 pixels in from the area's left, the first
// baseline a line below its top, the last more than 5 pixels above its bottom.
QImage report_page(QSize size, const QRect& area, int repeats);

} // namespace bench_support
