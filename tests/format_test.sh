#!/bin/sh
# Every C++ file of the project is formatted as .clang-format says, so the
# style cannot drift. Exit 77 means skipped (no clang-format).
set -u
root=${1:?usage: format_test.sh SOURCE_DIR}
. "$(dirname "$0")/support/require_tool.sh"
require_tool "${CLANG_FORMAT:-clang-format}"
cd "$root" || exit 1
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
    xargs -0 "${CLANG_FORMAT:-clang-format}" --dry-run -Werror || {
    echo "run: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
    exit 1
}
echo "every C++ file is formatted"
