#!/usr/bin/env bash
# Builds everything and runs the whole test suite headless: widget tests on
# the offscreen platform, end-to-end tests on private Xvfb servers with real
# Tesseract and real key and mouse events. Missing tools fail, never skip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
export TARNBECK_REQUIRE_TOOLS=1
cmake --preset default -S "$root"
cmake --build "$root/build/default"
cd "$root"
ctest --preset default "$@"
