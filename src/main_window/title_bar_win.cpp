#include "main_window/window.h"

#include <cstdint>
#include <dwmapi.h>
#include <windows.h>

namespace {

// Named here because older SDK and MinGW headers lack the caption colour.
constexpr int EXTENDED_STYLE_INDEX = -20;          // GWL_EXSTYLE
constexpr LONG DIALOG_MODAL_FRAME = 0x1;           // WS_EX_DLGMODALFRAME
constexpr UINT FRAME_CHANGED_IN_PLACE = 0x27;      // NOSIZE | NOMOVE | NOZORDER | FRAMECHANGED
constexpr DWORD CAPTION_COLOR_ATTRIBUTE = 35;      // DWMWA_CAPTION_COLOR, Windows 11
constexpr std::uint32_t CAPTION_NAVY = 0x00663923; // COLORREF 0x00BBGGRR of #233966

} // namespace

// Results are ignored: older Windows refuses the caption colour and keeps its own.
void MainWindow::style_title_bar() {
    // Asking for the handle creates the native window now, before it is shown.
    const auto hwnd = reinterpret_cast<HWND>(winId());
    const LONG style = GetWindowLongW(hwnd, EXTENDED_STYLE_INDEX);
    SetWindowLongW(hwnd, EXTENDED_STYLE_INDEX, style | DIALOG_MODAL_FRAME);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, FRAME_CHANGED_IN_PLACE);
    const std::uint32_t colour = CAPTION_NAVY;
    DwmSetWindowAttribute(hwnd, CAPTION_COLOR_ATTRIBUTE, &colour, sizeof colour);
}
