// Texts of the window built at compile time from the constants they use.
#pragma once

#include <QLatin1StringView>
#include <algorithm>
#include <array>
#include <cstddef>

namespace main_window::detail {

// Joins string literals.
template <std::size_t... N> constexpr auto join(const char (&... parts)[N]) {
    std::array<char, (N + ... + 0) - sizeof...(N) + 1> out{};
    std::size_t at = 0;
    ((std::copy_n(parts, N - 1, out.begin() + at), at += N - 1), ...);
    return out;
}

template <std::size_t N> constexpr QLatin1StringView view(const char (&text)[N]) {
    return QLatin1StringView(text, N - 1);
}

template <std::size_t N> constexpr QLatin1StringView view(const std::array<char, N>& text) {
    return QLatin1StringView(text.data(), N - 1);
}

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The listener's notation of a hotkey written for the user: "Ctrl+Shift+S"
// becomes "<ctrl>+<shift>+s", every key but the last a bracketed modifier.
template <const auto& KEYS> constexpr auto hotkey_binding() {
    constexpr std::size_t size = std::size(KEYS) - 1;
    constexpr std::size_t modifiers = std::count(KEYS, KEYS + size, '+');
    std::array<char, size + 2 * modifiers + 1> out{};
    std::size_t at = 0;
    std::size_t key_start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && KEYS[i] != '+')
            continue;
        const bool last = i == size;
        if (!last)
            out[at++] = '<';
        for (std::size_t k = key_start; k < i; ++k)
            out[at++] = lower(KEYS[k]);
        if (!last) {
            out[at++] = '>';
            out[at++] = '+';
        }
        key_start = i + 1;
    }
    return out;
}

} // namespace main_window::detail
