#include "cli.h"

namespace cli {

// Placeholder until this command lands.
int run_dashes(const Invocation&) {
    throw UsageError("dashes is not available yet");
}

// Placeholder until this command lands.
int run_check(const Invocation&) {
    throw UsageError("check is not available yet");
}

} // namespace cli
