// The application's look: its palette and the style sheet installed on the
// application object, so dialogs and overlays share it.
#pragma once

#include "main_window/literals_p.h"

#include <QLatin1StringView>

namespace main_window {

namespace detail {

inline constexpr char BRAND_RED[] = "#AC1D39";
// title_bar_win.cpp holds this colour a second time as 0x00663923, its bytes 23, 39, 66 in reverse
// order; change both together, or the caption no longer matches.
inline constexpr char BRAND_NAVY[] = "#233966";
inline constexpr char BRAND_GRAY[] = "#D8D9D9";
inline constexpr char INK[] = "#1E2328";

// Put together at compile time. The id in QPushButton#tipsButton outranks the plain QPushButton
// rules wherever they stand, their :hover and :pressed included, so that button needs states of
// its own. In each pair :pressed must follow :hover: a pressed button under the mouse matches both
// with equal weight, and the later rule wins.
inline constexpr auto STYLE =
    join("* { font-family: \"Segoe UI Variable\", \"Segoe UI\", \"Helvetica Neue\", Arial, "
         "sans-serif; }\n",
         "QWidget#rootWindow { background-color: ", BRAND_GRAY, "; }\n", "QLabel { color: ", INK,
         "; }\n",
         "QFrame#headerCard { background-color: #FFFFFF; border: none; border-radius: 12px; }\n",
         "QFrame#headerCard QLabel { border: none; background: transparent; }\n",
         "QLabel#taglineLabel { color: ", BRAND_NAVY, "; font-size: 16px; font-weight: 700; }\n",
         "QPushButton#tipsButton { background-color: ", BRAND_NAVY,
         "; color: #FFFFFF; border: none; border-radius: 6px; padding: 4px 14px; font-size: 12px; "
         "font-weight: 600; }\n",
         "QPushButton#tipsButton:hover { background-color: #2C4680; }\n",
         "QPushButton#tipsButton:pressed { background-color: #1B2C50; }\n",
         "QLabel#instructionsLabel { color: #3C3C46; font-size: 13px; }\n",
         "QPushButton { background-color: #FFFFFF; color: ", INK,
         "; border: 1px solid #D7D7DF; border-radius: 8px; padding: 9px 16px; font-size: 13px; "
         "font-weight: 600; }\n",
         "QPushButton:hover { background-color: #F3F3F7; }\n",
         "QPushButton:pressed { background-color: #E9E9EF; }\n",
         "QPlainTextEdit { background-color: #FFFFFF; color: ", INK,
         "; border: none; border-radius: 10px; padding: 10px; font-size: 14px; "
         "selection-background-color: ",
         BRAND_RED, "; selection-color: #FFFFFF; }\n", "QPlainTextEdit:focus { border: 2px solid ",
         BRAND_RED, "; }\n", "QLabel#statusLabel { color: #3F3F49; font-size: 12px; }\n",
         "QLabel#footerLabel { color: #52525C; font-size: 11px; }\n");

} // namespace detail

// The detail:: prefix is needed: inside its own initializer the bare name would already mean the
// view being declared.
inline constexpr QLatin1StringView BRAND_RED = detail::view(detail::BRAND_RED);
inline constexpr QLatin1StringView BRAND_NAVY = detail::view(detail::BRAND_NAVY);
inline constexpr QLatin1StringView BRAND_GRAY = detail::view(detail::BRAND_GRAY);
inline constexpr QLatin1StringView INK = detail::view(detail::INK);
// Read as Latin-1, so a character stored as several UTF-8 bytes would come out wrong; keep the
// rules to ASCII.
inline constexpr QLatin1StringView STYLE = detail::view(detail::STYLE);

} // namespace main_window
