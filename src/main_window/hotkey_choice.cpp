/*
 * Turns the user's hotkey notation into a combination and words the status texts for when that
 * fails. choose_hotkey() parses the request and, if it cannot be read, returns the default with a
 * problem text built from unusable_hotkey() and default_kept(). For a combination that was
 * understood but cannot be had, falls_back() and unavailable_message() both go by the same reason.
 */
#include "main_window/hotkey_choice.h"

namespace main_window {

namespace {

using hotkey_listener::DEFAULT_HOTKEY;
using hotkey_listener::Unavailable;

// Begins with a semicolon and brings the full stop, so it must follow a sentence left open.
QString default_kept() {
    return QStringLiteral("; the hotkey is ") + hotkey_text(DEFAULT_HOTKEY) + u'.';
}

// Whatever was typed, its quote stays short enough for the status line.
constexpr qsizetype QUOTED_AT_MOST = 40;

QString shortened(const QString& text) {
    if (text.size() <= QUOTED_AT_MOST)
        return text;
    // One place is kept for the ellipsis: 41 units become 39 plus the ellipsis, 40 in all, or 39
    // when a surrogate pair would be split.
    qsizetype cut = QUOTED_AT_MOST - 1;
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never half of a pair
    return text.left(cut) + u'\u2026';
}

} // namespace

// Expects notation the parser has already refused. One that is usable without Ctrl could also
// parse with it added, and would wrongly be told that it lacks a modifier.
QString unusable_hotkey(const QString& requested, const QString& from) {
    // Read as it would be with Ctrl added: then all it lacks is the modifier
    // that keeps the key from being taken away from typing.
    const bool lacks_modifier =
        hotkey_listener::parse_key_combination("Ctrl+" + requested.toStdString()).has_value();
    return QStringLiteral("Cannot use \"") + shortened(requested) + u'"' +
           (from.isEmpty() ? QString() : QStringLiteral(" from ") + from) +
           QStringLiteral(" as the hotkey") +
           (lacks_modifier ? QStringLiteral(": it needs Ctrl, Alt or Super") : QString()) +
           QStringLiteral(" (write it like Ctrl+Alt+T)");
}

HotkeyChoice choose_hotkey(const std::optional<QString>& requested) {
    if (!requested)
        return {};
    if (const auto parsed = hotkey_listener::parse_key_combination(requested->toStdString()))
        return {*parsed, {}};
    return {DEFAULT_HOTKEY, unusable_hotkey(*requested) + default_kept()};
}

QString hotkey_text(const hotkey_listener::KeyCombination& combination) {
    return QString::fromStdString(hotkey_listener::display_text(combination));
}

// Must agree with unavailable_message(): the reasons that give true here are those whose text ends
// with default_kept().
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
    case Unavailable::lost:
        return QStringLiteral("The desktop took ") + keys +
               QStringLiteral(" back and would not give it again: bind it to \"tarnbeck "
                              "--capture\" in its keyboard settings.");
    case Unavailable::no_hotkeys:
        break;
    }
    return QStringLiteral("This desktop gives Tarnbeck no hotkey of its own: bind ") + keys +
           QStringLiteral(" to \"tarnbeck --capture\" in its keyboard settings.");
}

} // namespace main_window
