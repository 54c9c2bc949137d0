#include "ocr_engine/memory_p.h"

namespace ocr_engine {

// Not asked here: the cores alone bound the processes.
std::optional<std::int64_t> available_memory_bytes() {
    return std::nullopt;
}

} // namespace ocr_engine
