#include "selection_overlay/keyboard_focus_p.h"

namespace selection_overlay {

// Only X11 has override-redirect windows.
void refocus_when_managed(QWidget&) {}

} // namespace selection_overlay
