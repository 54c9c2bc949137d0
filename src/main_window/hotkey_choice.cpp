#include "main_window/hotkey_choice.h"

namespace main_window {

namespace {

using hotkey_listener::DEFAULT_HOTKEY;
using hotkey_listener::Unavailable;

QString default_kept() {
    return QStringLiteral("; the hotkey is ") + hotkey_text(DEFAULT_HOTKEY) + u'.';
}

} // namespace

HotkeyChoice choose_hotkey(const std::optional<QString>& requested) {
    if (!requested)
        return {};
    if (const auto parsed = hotkey_listener::parse_key_combination(requested->toStdString()))
        return {*parsed, {}};
    return {DEFAULT_HOTKEY, QStringLiteral("Cannot use \"") + *requested +
                                QStringLiteral("\" as the hotkey (write it like Ctrl+Alt+T)") +
                                default_kept()};
}

QString hotkey_text(const hotkey_listener::KeyCombination& combination) {
    return QString::fromStdString(hotkey_listener::display_text(combination));
}

bool falls_back(Unavailable why) {
    return why == Unavailable::taken || why == Unavailable::no_key;
}

QString unavailable_message(const hotkey_listener::KeyCombination& chosen, Unavailable why) {
    const QString keys = hotkey_text(chosen);
    switch (why) {
    case Unavailable::taken:
        return keys + QStringLiteral(" is taken by another program") + default_kept();
    case Unavailable::no_key:
        return QStringLiteral("No key of this keyboard types ") + keys + default_kept();
    case Unavailable::refused:
        return QStringLiteral("The desktop refused ") + keys + QStringLiteral(" as a hotkey.");
    case Unavailable::no_hotkeys:
        break;
    }
    return QStringLiteral("This desktop gives Tarnbeck no hotkey of its own: bind ") + keys +
           QStringLiteral(" to \"tarnbeck --capture\" in its keyboard settings.");
}

} // namespace main_window
