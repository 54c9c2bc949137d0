// How much memory the system can give without swapping, where it says.
#pragma once

#include <cstdint>
#include <optional>

namespace ocr_engine {

std::optional<std::int64_t> available_memory_bytes();

} // namespace ocr_engine
