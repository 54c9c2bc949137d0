#include "hotkey_listener/key_combination.h"

namespace hotkey_listener {

namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The modifiers held, by the names given for Ctrl, Alt, Shift and Super in
// that order, then the key, joined by "+".
std::string joined(const KeyCombination& combination, const std::array<const char*, 4>& names,
                   char32_t key) {
    std::string text;
    const std::array<bool, 4> held{combination.ctrl, combination.alt, combination.shift,
                                   combination.super};
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i])
            text = text + names[i] + '+';
    return text + utf8(key);
}

} // namespace

std::string display_text(const KeyCombination& combination) {
    const char32_t c = combination.key;
    return joined(combination, {"Ctrl", "Alt", "Shift", "Super"},
                  c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

std::string portal_trigger(const KeyCombination& combination) {
    return joined(combination, {"CTRL", "ALT", "SHIFT", "LOGO"}, combination.key);
}

} // namespace hotkey_listener
