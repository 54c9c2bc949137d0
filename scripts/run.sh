#!/usr/bin/env bash
# Builds Tarnbeck and starts it; arguments go to the app (e.g. --selftest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run
cmake --preset default -S "$root" >/dev/null
cmake --build "$root/build/default" --target tarnbeck
exec "$root/build/default/bin/tarnbeck" "$@"
