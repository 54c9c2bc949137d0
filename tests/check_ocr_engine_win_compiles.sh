#!/bin/sh
# Builds the Windows description of a crashed Tesseract with the MinGW-w64
# cross compiler and runs nothing: Windows has no signals, and this keeps
# its file compiling on a machine without Windows. Exit 77 means skipped.
set -u
src=${1:?usage: check_ocr_engine_win_compiles.sh SOURCE_DIR}/src
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++}
. "$(dirname "$0")/support/require_tool.sh"
require_tool "$cxx"
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
cat >"$out/driver.cpp" <<'CPP'
#include "ocr_engine_crash.h"
int main() {
    return ocr_engine::crash_description(static_cast<int>(0xC0000005u)).empty() ? 1 : 0;
}
CPP
"$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$src" \
    "$src/ocr_engine_crash_win.cpp" "$out/driver.cpp" -o "$out/crash.exe" || exit 1
echo "ocr_engine_crash_win.cpp builds for Windows"
