// Systems whose desktops take no shortcut or permission from us here: the
// hotkey is the application's own.
#include "main/shortcut_p.h"

namespace app_main {

namespace shortcut {

Told bind_gnome(const QString& command, const hotkey_listener::KeyCombination& key) {
    return bind_kde(command, key);
}

Told bind_kde(const QString& command, const hotkey_listener::KeyCombination& key) {
    return {false, QStringLiteral("Tarnbeck cannot set this desktop's shortcuts; nothing was "
                                  "changed. Bind ") +
                       key_text(key) + QStringLiteral(" to the command:\n  ") + command + u'\n'};
}

} // namespace shortcut

Told allow_screenshots() {
    return {true, QStringLiteral("This system keeps no answer about screenshots for "
                                 "Tarnbeck; nothing was changed.\n")};
}

} // namespace app_main
