// Windows keeps no total for finished children; the CPU columns stay empty.
#include "bench_support.h"

namespace bench_support {

std::optional<double> children_cpu_ms() {
    return std::nullopt;
}

} // namespace bench_support
