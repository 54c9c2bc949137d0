#!/usr/bin/env bash
# Builds everything and runs the whole test suite headless: widget tests on
# the offscreen platform, end-to-end tests on private Xvfb servers with real
# Tesseract and real key and mouse events. Missing tools fail, never skip.
# The suite runs twice: an optimised build, then one under AddressSanitizer
# and UndefinedBehaviorSanitizer (TARNBECK_SKIP_SANITIZE=1 leaves that out).
# Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
export TARNBECK_REQUIRE_TOOLS=1
cd "$root"

cmake --preset default
cmake --build build/default
ctest --preset default "$@"

if [ "${TARNBECK_SKIP_SANITIZE:-}" != 1 ]; then
    cmake --preset sanitize
    cmake --build build/sanitize
    # The package test is the same under both builds; it runs once, above.
    ctest --preset sanitize -E '^deb_package$' "$@"
fi
