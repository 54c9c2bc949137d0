// Windows and macOS: the window system is part of the system, always there.
#include "main/main_p.h"

namespace app_main {

Reach display_reach(const QProcessEnvironment&, DisplayServer, std::chrono::milliseconds) {
    return Reach::answers;
}

} // namespace app_main
