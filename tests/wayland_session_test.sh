#!/usr/bin/env bash
# The Wayland session script's error path, under set -u as its callers run
# it: a session whose compositor cannot be started says so, returns 1 and
# leaves nothing behind. Usage: wayland_session_test.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=support/require_tool.sh
. "$here/support/require_tool.sh"
for tool in sway swaymsg grim foot wtype jq dbus-daemon gdbus pipewire gcc setsid setpriv xkbcomp; do
    require_tool "$tool"
done

work=$(mktemp -d /tmp/tarnbeck-wl-test.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/bin" "$work/base"
chmod 755 "$work/bin" "$work/base"
# A setsid that starts nothing: no program of the session ever comes up.
printf '#!/bin/sh\nexit 1\n' > "$work/bin/setsid"
chmod 755 "$work/bin/setsid"

# In a subshell: an unbound variable ends the shell that meets it.
out=$(
    exec 2>&1
    unset WL_KEEP
    export WL_BASE=$work/base PATH=$work/bin:$PATH
    # shellcheck source=support/wayland_session.sh
    . "$here/support/wayland_session.sh"
    wl_session_start
    echo "returned $?"
    trap - EXIT
)

failed=0
check() { # WHAT CONDITION...
    local what=$1
    shift
    if "$@"; then
        printf 'ok   %s\n' "$what"
    else
        printf 'FAIL %s\n' "$what"
        failed=1
    fi
}
check "returns 1" grep -qx 'returned 1' <<< "$out"
check "no unbound variable" bash -c '! grep -q "unbound variable" <<< "$1"' _ "$out"
check "says what could not start" grep -q 'could not start sway' <<< "$out"
check "leaves no session behind" bash -c '[ -z "$(ls -A "$1")" ]' _ "$work/base"
if ((failed)); then
    printf '%s\n' "$out"
    exit 1
fi
