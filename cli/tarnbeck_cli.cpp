// tarnbeck-cli: the text tools, recognition and spelling from a terminal.
#include "app/config.h"
#include "cli.h"

#include <cstdio>
#include <exception>
#include <new>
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

// The command's exit status; throws what the command throws.
int run(int argc, char** argv) {
    const std::vector<std::string> all(argv + 1, argv + argc);
    // Usage goes to standard error with status 2 when no command is given, but to standard output
    // with 0 when --help asks for it.
    if (all.empty()) {
        cli::write_stderr(USAGE);
        return cli::EXIT_BAD_INPUT;
    }
    const std::string& command = all.front();
    if (command == "--help" || command == "-h") {
        cli::write_stdout(USAGE);
        return cli::EXIT_OK;
    }
    if (command == "--version") {
        cli::write_stdout(std::string(VERSION) + '\n');
        return cli::EXIT_OK;
    }
    // For "tarnbeck-cli ocr a.png" all is "ocr", "a.png" and args is just "a.png". The span looks
    // into all and argc is held by reference, so an Invocation must not outlive this call.
    const cli::Invocation inv{argc, argv, std::span(all).subspan(1)};
    if (command == "dashes")
        return cli::run_dashes(inv);
    if (command == "check")
        return cli::run_check(inv);
    if (command == "ocr")
        return cli::run_ocr(inv);
    if (command == "spell")
        return cli::run_spell(inv);
    throw cli::UsageError("unknown command: " + command + " (see tarnbeck-cli --help)");
}

// Standard error may be the very stream that failed; then the status alone
// tells.
void report(std::string_view message) {
    // Plain stdio with the results ignored, not cli::write_stderr: main calls this inside its
    // catch handlers, where a thrown WriteError would escape main and terminate the program. The
    // message is written by length because a string_view need not end in a null.
    std::fputs("tarnbeck-cli: ", stderr);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
}

// Nothing written may stay in a buffer to be lost unnoticed at exit.
int flushed(int status) {
    // The error flag of a stream stays set, so ferror also finds a write that failed earlier, even
    // if this flush succeeds.
    const bool lost = std::ferror(stdout) || std::fflush(stdout) != 0 || std::ferror(stderr);
    // Only a success is turned into 1. A command that already returned 1 or 2 keeps that status,
    // which says more than the lost output would.
    if (lost && status == cli::EXIT_OK) {
        report("cannot write to standard output or standard error");
        return cli::EXIT_FAILURE_RESULT;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // The final flush sits inside the try block along with the command. The handlers run from the
    // specific to the general: the first three types all derive from std::exception, so placing
    // that handler earlier would report bad usage as an unexpected error with status 1 instead of
    // 2. The out of memory message is a literal, so printing it builds no string.
    try {
        return flushed(run(argc, argv));
    } catch (const cli::UsageError& error) {
        report(error.what());
        return cli::EXIT_BAD_INPUT;
    } catch (const cli::WriteError& error) {
        report(error.what());
        return cli::EXIT_FAILURE_RESULT;
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return cli::EXIT_FAILURE_RESULT;
    } catch (const std::exception& error) {
        report(std::string("unexpected error: ") + error.what());
        return cli::EXIT_FAILURE_RESULT;
    } catch (...) {
        report("unexpected error");
        return cli::EXIT_FAILURE_RESULT;
    }
}
