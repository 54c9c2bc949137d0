#!/bin/sh
# Compiles the executable's version resource with MinGW-w64's windres and
# checks the version it carries. Exit 77 means skipped.
set -u
root=${1:?usage: check_windows_resource.sh SOURCE_DIR MAJOR MINOR APP_VERSION}
major=${2:?} minor=${3:?} app_version=${4:?}
windres=${MINGW_WINDRES:-x86_64-w64-mingw32-windres}
. "$(dirname "$0")/support/require_tool.sh"
require_tool "$windres"
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
# The substitutions CMake's configure_file makes, with the build's own values.
sed -e "s/@PROJECT_VERSION_MAJOR@/$major/g" -e "s/@PROJECT_VERSION_MINOR@/$minor/g" \
    -e "s/@TARNBECK_APP_VERSION@/$app_version/g" "$root/packaging/windows/tarnbeck.rc.in" >"$out/tarnbeck.rc"
if grep -q '@[A-Z_]*@' "$out/tarnbeck.rc"; then
    echo "unsubstituted variables left in the resource" >&2
    exit 1
fi
"$windres" -i "$out/tarnbeck.rc" -O res -o "$out/tarnbeck.res" || exit 1
# Read it back as text: fixed version 1.1.0.0, "v01.01" strings, US English.
"$windres" -i "$out/tarnbeck.res" -J res -O rc -o "$out/back.rc" || exit 1
grep -q 'FILEVERSION 1, 1, 0, 0' "$out/back.rc" || { echo "fixed file version is not 1.1.0.0" >&2; cat "$out/back.rc"; exit 1; }
grep -q 'PRODUCTVERSION 1, 1, 0, 0' "$out/back.rc" || { echo "fixed product version is not 1.1.0.0" >&2; exit 1; }
grep -q 'VALUE "FileVersion", "v01.01"' "$out/back.rc" || { echo "file version string is not v01.01" >&2; exit 1; }
grep -q 'VALUE "ProductVersion", "v01.01"' "$out/back.rc" || { echo "product version string is not v01.01" >&2; exit 1; }
grep -qi 'VALUE "Translation", 0x409' "$out/back.rc" || { echo "language is not US English" >&2; cat "$out/back.rc"; exit 1; }
echo "version resource compiles and carries v01.01 / 1.1.0.0"
