#include "main_window/closing_animation_p.h"

namespace main_window {

AnimationSetting::AnimationSetting(QObject* parent)
    : QObject(parent) {}

} // namespace main_window
