// A crashed Tesseract on a system with signals: QProcess reports the
// signal's number as the exit code.
#include "ocr_engine/crash_p.h"

#include <array>
#include <csignal>
#include <string.h>
#include <utility>

namespace ocr_engine {

namespace {

// The names strsignal does not give; the signals a crash or a kill can bring.
constexpr std::array<std::pair<int, const char*>, 13> SIGNAL_NAMES{{
    {SIGSEGV, "SIGSEGV"},
    {SIGABRT, "SIGABRT"},
    {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},
    {SIGKILL, "SIGKILL"},
    {SIGTERM, "SIGTERM"},
    {SIGINT, "SIGINT"},
    {SIGHUP, "SIGHUP"},
    {SIGQUIT, "SIGQUIT"},
    {SIGPIPE, "SIGPIPE"},
    {SIGTRAP, "SIGTRAP"},
    {SIGXCPU, "SIGXCPU"},
}};

} // namespace

std::string crash_description(int exit_code) {
    std::string name = "signal " + std::to_string(exit_code);
    for (const auto& [number, known] : SIGNAL_NAMES)
        if (number == exit_code)
            name = known;
    const char* const meaning = ::strsignal(exit_code);
    std::string text = "killed by signal " + name;
    if (meaning && *meaning)
        text += std::string(" (") + meaning + ")";
    return text;
}

} // namespace ocr_engine
