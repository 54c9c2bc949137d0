/*
 * Adds up the user and system time getrusage reports for children that have ended and been waited
 * for, in milliseconds.
 */
#include "bench_support.h"

#include <sys/resource.h>

namespace bench_support {

std::optional<double> children_cpu_ms() {
    rusage usage{};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return std::nullopt;
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace bench_support
