// The hotkey as one value, written once, and each notation it takes: the
// user's ("Ctrl+Alt+T"), the portal's, and the key codes of X11, Windows
// and macOS. Free of Qt and of platform headers, so that every back end,
// the window and the command line share it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hotkey_listener {

// The modifiers that must be held and one character key. Letters are kept
// in lower case; the platform maps the character to its key.
struct KeyCombination {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false; // Windows key, Command key
    char32_t key = 0;   // 0: no key, a combination that never triggers

    friend constexpr bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// Why a combination cannot be had.
enum class Unavailable {
    taken,      // another program holds it
    no_key,     // no key of the keyboard types its character
    refused,    // the desktop was asked and said no
    no_hotkeys, // the desktop gives applications no hotkey of their own
    lost,       // it worked, and the desktop took it back for good
};

namespace detail {

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

constexpr std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The one code point that text encodes in well-formed UTF-8, or nothing.
constexpr std::optional<char32_t> single_code_point(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || text.size() != length)
        return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's end.
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return std::nullopt;
    return c;
}

// A key the keyboard can type: no control character, no blank.
constexpr bool is_character_key(char32_t c) {
    return c > 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0xA0);
}

using Flag = bool KeyCombination::*;

// The flag a modifier's name sets, or nullptr for a name that is none.
constexpr Flag modifier_named(std::string_view name) {
    if (equals_ignoring_case(name, "ctrl") || equals_ignoring_case(name, "control"))
        return &KeyCombination::ctrl;
    if (equals_ignoring_case(name, "shift"))
        return &KeyCombination::shift;
    if (equals_ignoring_case(name, "alt"))
        return &KeyCombination::alt;
    for (const std::string_view super : {"super", "meta", "win", "cmd"})
        if (equals_ignoring_case(name, super))
            return &KeyCombination::super;
    return nullptr;
}

} // namespace detail

// Reads the user's notation: modifiers (Ctrl, Shift, Alt, Super; also
// Control, Meta, Win, Cmd; any case) and then one character key, joined by
// "+", blanks around each part allowed. Ctrl, Alt or Super must be among
// them, or the combination would take a character away from typing
// everywhere. Nothing when the text is not such a combination.
constexpr std::optional<KeyCombination> parse_key_combination(std::string_view text) {
    KeyCombination combination;
    while (true) {
        const std::size_t plus = text.find('+');
        const std::string_view part = detail::trimmed(text.substr(0, plus));
        if (plus == std::string_view::npos) {
            const auto key = detail::single_code_point(part);
            if (!key || !detail::is_character_key(*key) ||
                !(combination.ctrl || combination.alt || combination.super))
                return std::nullopt;
            combination.key = *key >= 'A' && *key <= 'Z' ? *key - 'A' + 'a' : *key;
            return combination;
        }
        const auto modifier = detail::modifier_named(part);
        if (!modifier || combination.*modifier)
            return std::nullopt;
        combination.*modifier = true;
        text.remove_prefix(plus + 1);
    }
}

namespace detail {
consteval KeyCombination key_combination(std::string_view text) {
    const auto combination = parse_key_combination(text);
    if (!combination)
        throw "not a key combination"; // a compile error in a constant expression
    return *combination;
}
} // namespace detail

// The application's hotkey, unless the user names another for the run.
inline constexpr KeyCombination DEFAULT_HOTKEY = detail::key_combination("Ctrl+Shift+S");

// The user's notation, as the capture button shows it: "Ctrl+Alt+Shift+Super+K"
// (the modifiers held, in this order), the key upper case when it is an
// ASCII letter. parse_key_combination reads it back.
std::string display_text(const KeyCombination& combination);

// The portal's preferred_trigger ("CTRL+SHIFT+s"): the modifiers in the
// order the GlobalShortcuts portal uses, then the key.
std::string portal_trigger(const KeyCombination& combination);

// The X11 keysym of the key: Latin-1 keysyms equal their code point, the rest
// of Unicode is offset by 0x01000000.
constexpr std::uint32_t x11_keysym(const KeyCombination& combination) {
    const char32_t c = combination.key;
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return c;
    return 0x01000000u | c;
}

// The keysym's name as X11 key names and xkbcommon read it, the way desktop
// shortcut settings spell keys (GNOME's "<Control>slash", sway's
// "ctrl+slash"): letters and digits as themselves, ASCII punctuation by its
// X11 name, anything else in the "U00E9" form.
std::string x11_keysym_name(const KeyCombination& combination);

// The X11 core modifier state the combination holds. Ctrl and Shift have
// fixed bits; Alt and Super are wherever the server maps them (usually Mod1
// and Mod4), so the caller passes those bits in.
constexpr std::uint16_t x11_modifiers(const KeyCombination& combination, std::uint16_t alt_mask,
                                      std::uint16_t super_mask) {
    constexpr std::uint16_t shift_mask = 1u << 0;   // ShiftMask
    constexpr std::uint16_t control_mask = 1u << 2; // ControlMask
    return static_cast<std::uint16_t>(
        (combination.ctrl ? control_mask : 0) | (combination.shift ? shift_mask : 0) |
        (combination.alt ? alt_mask : 0) | (combination.super ? super_mask : 0));
}

// RegisterHotKey's arguments. A virtual key of 0 means the key is none of
// the letters and digits, whose codes are fixed: only the keyboard layout
// knows it (VkKeyScan).
struct WindowsKey {
    unsigned modifiers = 0; // MOD_CONTROL, MOD_SHIFT, MOD_ALT, MOD_WIN
    unsigned virtual_key = 0;
};

constexpr WindowsKey windows_key(const KeyCombination& combination) {
    // winuser.h: MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8.
    const unsigned modifiers = (combination.alt ? 0x1u : 0u) | (combination.ctrl ? 0x2u : 0u) |
                               (combination.shift ? 0x4u : 0u) | (combination.super ? 0x8u : 0u);
    const char32_t c = combination.key;
    // The virtual keys of letters and digits are their upper-case ASCII codes.
    const unsigned key = c >= 'a' && c <= 'z'   ? static_cast<unsigned>(c - 'a' + 'A')
                         : c >= '0' && c <= '9' ? static_cast<unsigned>(c)
                                                : 0u;
    return {modifiers, key};
}

// RegisterEventHotKey's arguments.
struct MacKey {
    std::uint32_t modifiers = 0; // cmdKey, shiftKey, optionKey, controlKey
    std::uint32_t key_code = 0;  // kVK_ANSI_*
};

// Carbon names keys by their place on the ANSI keyboard, so only letters and
// digits have one here.
constexpr std::optional<MacKey> mac_key(const KeyCombination& combination) {
    // HIToolbox/Events.h: kVK_ANSI_A..Z and kVK_ANSI_0..9.
    constexpr std::array<std::uint32_t, 26> letters{
        0x00, 0x0B, 0x08, 0x02, 0x0E, 0x03, 0x05, 0x04, 0x22, 0x26, 0x28, 0x25, 0x2E,
        0x2D, 0x1F, 0x23, 0x0C, 0x0F, 0x01, 0x11, 0x20, 0x09, 0x0D, 0x07, 0x10, 0x06};
    constexpr std::array<std::uint32_t, 10> digits{0x1D, 0x12, 0x13, 0x14, 0x15,
                                                   0x17, 0x16, 0x1A, 0x1C, 0x19};
    const char32_t c = combination.key;
    std::uint32_t code = 0;
    if (c >= 'a' && c <= 'z')
        code = letters[c - 'a'];
    else if (c >= '0' && c <= '9')
        code = digits[c - '0'];
    else
        return std::nullopt;
    // Events.h: cmdKey 1 << 8, shiftKey 1 << 9, optionKey 1 << 11, controlKey 1 << 12.
    const std::uint32_t modifiers =
        (combination.super ? 1u << 8 : 0u) | (combination.shift ? 1u << 9 : 0u) |
        (combination.alt ? 1u << 11 : 0u) | (combination.ctrl ? 1u << 12 : 0u);
    return MacKey{modifiers, code};
}

} // namespace hotkey_listener
