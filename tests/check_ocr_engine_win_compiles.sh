#!/bin/sh
# Builds the Windows description of a crashed Tesseract and the Windows and
# macOS install hint with the MinGW-w64 cross compiler and runs nothing:
# Windows has no signals, and this keeps its files compiling on a machine
# without Windows. Exit 77 means skipped.
set -u
src=${1:?usage: check_ocr_engine_win_compiles.sh SOURCE_DIR}/src
. "$(dirname "$0")/support/win_compile.sh"
win_compile crash.exe "$src/ocr_engine/crash_win.cpp" "$src/ocr_engine/install_hint_other.cpp" <<'CPP'
#include "ocr_engine/crash_p.h"
#include "ocr_engine/install_hint_p.h"
int main() {
    return ocr_engine::crash_description(static_cast<int>(0xC0000005u)).empty() ||
           ocr_engine::not_found_message().empty();
}
CPP
echo "ocr_engine/crash_win.cpp and install_hint_other.cpp build for Windows"
