// A crashed Tesseract on Windows, which has no signals: QProcess reports the
// exception code, such as 0xC0000005 for an access violation, as the exit code.
#include "ocr_engine/crash_p.h"

#include <cstdio>

namespace ocr_engine {

std::string crash_description(int exit_code) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(exit_code));
    return std::string("ended by exception ") + code;
}

} // namespace ocr_engine
