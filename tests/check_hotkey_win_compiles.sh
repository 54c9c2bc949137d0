#!/bin/sh
# Builds the Windows hotkey listener with the MinGW-w64 cross compiler, so that
# it keeps compiling on a machine without Windows. Exit 77 means skipped.
set -u
src=${1:?usage: check_hotkey_win_compiles.sh SOURCE_DIR}/src
. "$(dirname "$0")/support/win_compile.sh"
# Linked against user32, so a missing Win32 symbol shows too.
win_compile hotkey.exe "$src/hotkey_listener/win.cpp" -luser32 <<'CPP'
#include "hotkey_listener/backend_p.h"
int main() {
    auto listener = hotkey_listener::make_native_listener(
        hotkey_listener::DEFAULT_HOTKEY, [] {});
    listener->start();
    listener->stop();
}
CPP
echo "hotkey_listener/win.cpp builds for Windows"
