#include "selection_overlay.h"

// Placeholder until screen selection lands.
SelectionSession::SelectionSession() = default;

void SelectionSession::start() {}
