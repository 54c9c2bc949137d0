// Start-up and self-test mode.
#pragma once

#include <QString>

// "main" cannot name a namespace beside ::main, so the module uses app_main.
namespace app_main {

// The whole program: application object, self-test hook or main window.
int main(int argc, char** argv);

// Checks recognition and spelling headless; returns the exit status.
int run_selftest(const QString& out_path);

} // namespace app_main
