#include "cli.h"

namespace cli {

// Placeholder until this command lands.
int run_ocr(const Invocation&) {
    throw UsageError("ocr is not available yet");
}

} // namespace cli
