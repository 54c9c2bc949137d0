// The keyboard for an override-redirect overlay where the X window manager
// is also the compositor.
#pragma once

class QWidget;

namespace selection_overlay {

// Mutter, as XWayland's window manager, hands the keyboard to an
// override-redirect window only on a focus change it sees, and it watches a
// new window only once it takes it in: the focus set right after the map can
// go unseen, and the keys to whatever had them before. Sets the focus on
// WINDOW again once the window manager has marked the window as taken in.
void refocus_when_managed(QWidget& window);

} // namespace selection_overlay
