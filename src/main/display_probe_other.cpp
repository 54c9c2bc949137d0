// Windows and macOS: the window system is part of the system, always there.
#include "main/main_p.h"

namespace app_main {

bool display_answers(const QProcessEnvironment&) {
    return true;
}

} // namespace app_main
