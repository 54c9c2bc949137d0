/*
 * Asks no desktop, so animates() stays empty unless take() is called.
 */
#include "main_window/closing_animation_p.h"

namespace main_window {

DesktopAnimations::DesktopAnimations(QObject* parent)
    : QObject(parent) {}

void DesktopAnimations::refresh() {}

} // namespace main_window
