// Windows and macOS: each system's own way to install Tesseract.
#include "ocr_engine/install_hint_p.h"

namespace ocr_engine {

std::string not_found_message() {
    return std::string(NOT_FOUND_HEADING) +
           "\n"
           "\n"
           "Windows: install it from https://github.com/UB-Mannheim/tesseract/wiki and make sure "
           "it's on PATH.\n"
           "macOS: run 'brew install tesseract' in Terminal.\n"
           "\n" +
           std::string(TESSERACT_CMD_HINT);
}

} // namespace ocr_engine
