# Sourced by the Windows compile checks. win_compile EXE ARGUMENT... builds
# the driver read from standard input with the given sources and libraries,
# using the MinGW-w64 cross compiler (MINGW_CXX), and runs nothing. The
# caller sets $src to the source folder first. A missing compiler skips the
# check (exit 77); a failed build exits 1.
. "$(dirname "$0")/support/require_tool.sh"

win_compile() {
    exe=$1
    shift
    cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++}
    require_tool "$cxx"
    out=$(mktemp -d) || exit 1
    trap 'rm -rf "$out"' EXIT
    cat >"$out/driver.cpp" || exit 1
    "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$src" \
        "$out/driver.cpp" "$@" -o "$out/$exe" || exit 1
}
