#!/bin/sh
# Builds the Windows hotkey listener with the MinGW-w64 cross compiler, so that
# it keeps compiling on a machine without Windows. Exit 77 means skipped.
set -u
src=${1:?usage: check_hotkey_win_compiles.sh SOURCE_DIR}/src
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++}
. "$(dirname "$0")/support/require_tool.sh"
require_tool "$cxx"
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
cat >"$out/driver.cpp" <<'CPP'
#include "hotkey_listener_backend.h"
int main() {
    auto listener = hotkey_listener::make_native_listener(
        hotkey_listener::KeyCombination{true, true, false, false, U's'}, [] {});
    listener->start();
    listener->stop();
}
CPP
# Compiled and linked against user32, so a missing Win32 symbol shows too.
"$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$src" \
    "$src/hotkey_listener_win.cpp" "$out/driver.cpp" -o "$out/hotkey.exe" -luser32 || exit 1
echo "hotkey_listener_win.cpp builds for Windows"
