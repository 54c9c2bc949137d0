#include "cli.h"

namespace cli {

// Placeholder until this command lands.
int run_spell(const Invocation&) {
    throw UsageError("spell is not available yet");
}

} // namespace cli
