#include "main_window.h"

// Placeholder until the window lands.
MainWindow::MainWindow() = default;
