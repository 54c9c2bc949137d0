// What the "OCR unavailable" box tells the user when no Tesseract is found:
// the same heading and closing hint everywhere, and between them how to
// install it on this kind of system. One implementation per platform.
#pragma once

#include <string>
#include <string_view>

namespace ocr_engine {

inline constexpr std::string_view NOT_FOUND_HEADING =
    "Tesseract OCR was not found on this computer.";
inline constexpr std::string_view TESSERACT_CMD_HINT =
    "If it's installed somewhere non-standard, set the TESSERACT_CMD environment variable to the "
    "full path of the tesseract executable.";

// The whole message for this system.
std::string not_found_message();

// Linux: the message for the system that the os-release text (the contents of
// /etc/os-release) describes, leading with its package manager's install line;
// every family's line when the family is not known.
std::string linux_not_found_message(std::string_view os_release);

} // namespace ocr_engine
