// Start-up and self-test mode.
#pragma once

#include <QByteArray>

// "main" cannot name a namespace beside ::main, so the module uses app_main.
namespace app_main {

// The whole program: application object, self-test hook or main window.
int main(int argc, char** argv);

// Checks recognition and spelling headless, writes the three-line result to
// out_path (none when empty) and standard output. out_path is the path as
// the command line gave it, in the system's 8-bit encoding, used byte for
// byte. Returns 0 when all passed, 1 when a check failed, 2 when the result
// file could not be written (nothing is printed then), 3 when standard output
// could not take the result (the file, if any, holds it).
int run_selftest(const QByteArray& out_path);

} // namespace app_main
