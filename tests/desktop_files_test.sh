#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo validate.
set -euo pipefail
dir=$1/packaging/linux
missing() {
    if [ "${TARNBECK_REQUIRE_TOOLS:-}" = 1 ]; then echo "FAIL: $1 is not installed" >&2; exit 1; fi
    echo "skipped: $1 is not installed"; exit 77
}
command -v appstreamcli >/dev/null || missing appstreamcli
command -v desktop-file-validate >/dev/null || missing desktop-file-validate
appstreamcli validate --no-net "$dir/com.korvane.Tarnbeck.metainfo.xml"
desktop-file-validate "$dir/com.korvane.Tarnbeck.desktop"
