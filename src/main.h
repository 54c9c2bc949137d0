// Start-up and self-test mode.
#pragma once

#include <QString>

// "main" cannot name a namespace beside ::main, so the module uses app_main.
namespace app_main {

// The whole program: application object, self-test hook or main window.
int main(int argc, char** argv);

// Checks recognition and spelling headless, writes the three-line result to
// out_path (none when empty) and standard output. Returns 0 when all passed,
// 1 when a check failed, 2 when the result file could not be written.
int run_selftest(const QString& out_path);

} // namespace app_main
