// Where no other program can destroy our window, there is nothing to watch.
#include "main/main_p.h"

namespace app_main {

void quit_when_destroyed_from_outside(QWidget&) {}

} // namespace app_main
