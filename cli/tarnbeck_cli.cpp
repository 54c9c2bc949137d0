// tarnbeck-cli: the text tools, recognition and spelling from a terminal.
#include "cli.h"
#include "tarnbeck_config.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view VERSION = tarnbeck_config::DISPLAY_VERSION;

constexpr std::string_view USAGE =
    R"(Usage: tarnbeck-cli COMMAND [OPTIONS] [ARGS]

Commands:
  dashes [--json] [FILE]     Remove em dashes from FILE (or standard input)
                             and write the new text to standard output.
  check [--json] [FILE]      Check FILE (or standard input) for signs of
                             AI-written text (a heuristic estimate).
  ocr [--json] [--timeout SECONDS] IMAGE...
                             Recognise the text in each image. A Tesseract
                             run still going after SECONDS is stopped and
                             that image fails (default: a limit by image
                             size, at least 60 seconds).
  spell [--json] WORD...     Look words up in the spell checker.

Options:
  --json                     Print JSON instead of plain text.
  --help                     Show this help and exit.
  --version                  Show the version and exit.

Exit status: 0 on success, 1 when the job could not be done (for example no
Tesseract), 2 for bad usage or unreadable or invalid input.
)";

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> all(argv + 1, argv + argc);
    if (all.empty()) {
        std::cerr << USAGE;
        return cli::EXIT_BAD_INPUT;
    }
    const std::string& command = all.front();
    if (command == "--help" || command == "-h") {
        std::cout << USAGE;
        return cli::EXIT_OK;
    }
    if (command == "--version") {
        std::cout << VERSION << '\n';
        return cli::EXIT_OK;
    }
    const cli::Invocation inv{argc, argv, std::span(all).subspan(1)};
    try {
        if (command == "dashes")
            return cli::run_dashes(inv);
        if (command == "check")
            return cli::run_check(inv);
        if (command == "ocr")
            return cli::run_ocr(inv);
        if (command == "spell")
            return cli::run_spell(inv);
        throw cli::UsageError("unknown command: " + command + " (see tarnbeck-cli --help)");
    } catch (const cli::UsageError& error) {
        std::cerr << "tarnbeck-cli: " << error.what() << '\n';
        return cli::EXIT_BAD_INPUT;
    }
}
