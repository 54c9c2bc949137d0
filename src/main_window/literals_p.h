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

} // namespace main_window::detail
