// The hotkey's diagnostics: why a combination never triggers. Silent unless
// asked for (QT_LOGGING_RULES="tarnbeck.hotkey=true").
#pragma once

#include <QLoggingCategory>

namespace hotkey_listener {

Q_DECLARE_LOGGING_CATEGORY(log_category)

} // namespace hotkey_listener
