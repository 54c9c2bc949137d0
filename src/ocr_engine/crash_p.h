// How a crashed Tesseract is described; one implementation per platform.
#pragma once

#include <string>

namespace ocr_engine {

// What a crash says about itself, from the exit code QProcess reports for a
// crashed process: the signal's name where there are signals.
std::string crash_description(int exit_code);

} // namespace ocr_engine
