# shellcheck shell=bash
# Sourced by the shell end-to-end tests: one line per check, and the
# closing count that ctest and CI read.
passed=0 failed=0
check() { # NAME COMMAND...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        printf 'ok   %s\n' "$name"
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n' "$name"
    fi
}
# Prints "N passed, N failed"; true when nothing failed.
checks_done() {
    echo "$passed passed, $failed failed"
    ((failed == 0))
}
