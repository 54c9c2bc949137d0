/*
 * Writes a KeyCombination as text for the user, for the portal and as an X11 key name. The first
 * two share joined(), which puts the held modifiers before the UTF-8 key, and differ in modifier
 * names and letter case. The X11 name covers the key alone.
 */
#include "hotkey_listener/key_combination.h"

namespace hotkey_listener {

namespace {

// The lead byte tells the length and each later byte carries six bits: U+00E9 becomes 0xC3 0xA9.
// Surrogates and values past 0x10FFFF are not checked here; parse_key_combination() rejects them.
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
    // This order must match that of names, and it differs from the order of the struct's fields,
    // where shift precedes alt.
    const std::array<bool, 4> held{combination.ctrl, combination.alt, combination.shift,
                                   combination.super};
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i])
            text = text + names[i] + '+';
    return text + utf8(key);
}

struct KeyName {
    char32_t key;
    const char* name;
};

// X11's names of the printable ASCII characters other than letters and digits.
constexpr std::array<KeyName, 32> PUNCTUATION_NAMES{{
    {U'!', "exclam"},       {U'"', "quotedbl"},    {U'#', "numbersign"},  {U'$', "dollar"},
    {U'%', "percent"},      {U'&', "ampersand"},   {U'\'', "apostrophe"}, {U'(', "parenleft"},
    {U')', "parenright"},   {U'*', "asterisk"},    {U'+', "plus"},        {U',', "comma"},
    {U'-', "minus"},        {U'.', "period"},      {U'/', "slash"},       {U':', "colon"},
    {U';', "semicolon"},    {U'<', "less"},        {U'=', "equal"},       {U'>', "greater"},
    {U'?', "question"},     {U'@', "at"},          {U'[', "bracketleft"}, {U'\\', "backslash"},
    {U']', "bracketright"}, {U'^', "asciicircum"}, {U'_', "underscore"},  {U'`', "grave"},
    {U'{', "braceleft"},    {U'|', "bar"},         {U'}', "braceright"},  {U'~', "asciitilde"},
}};

} // namespace

std::string x11_keysym_name(const KeyCombination& combination) {
    const char32_t c = combination.key;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return std::string(1, static_cast<char>(c));
    for (const KeyName& each : PUNCTUATION_NAMES)
        if (each.key == c)
            return each.name;
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string hex;
    // Takes the lowest hex digit first and puts each in front, padding to four: 0xE9 yields 9, E,
    // 0, 0 and so "U00E9", while 0x1F600 needs five digits and becomes "U1F600".
    for (char32_t rest = c; rest != 0 || hex.size() < 4; rest >>= 4)
        hex.insert(hex.begin(), digits[rest & 0xF]);
    return 'U' + hex;
}

std::string display_text(const KeyCombination& combination) {
    const char32_t c = combination.key;
    // Only ASCII letters are raised, the same range the parser lowers, so the text reads back to
    // an equal value; "é" stays as it is.
    return joined(combination, {"Ctrl", "Alt", "Shift", "Super"},
                  c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

std::string portal_trigger(const KeyCombination& combination) {
    // The key keeps its stored lower case, as Shift is spelled out as a modifier.
    return joined(combination, {"CTRL", "ALT", "SHIFT", "LOGO"}, combination.key);
}

} // namespace hotkey_listener
