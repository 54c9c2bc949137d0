# Sourced by the shell checks: the suites' tool rule. A missing program
# skips the check (exit 77), or fails it under TARNBECK_REQUIRE_TOOLS=1.
require_tool() {
    if ! command -v "$1" >/dev/null 2>&1; then
        if [ "${TARNBECK_REQUIRE_TOOLS:-}" = 1 ]; then
            echo "required tool missing: $1" >&2
            exit 1
        fi
        echo "tool missing: $1 (skipped)"
        exit 77
    fi
}
