#include "main_window/window.h"

// Only Windows lets us colour the caption; elsewhere the system's frame stays.
void MainWindow::style_title_bar() {}
