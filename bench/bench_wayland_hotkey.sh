#!/usr/bin/env bash
# Key press to overlays on Wayland: headless sway (two outputs, the second at
# scale 1.5), Ctrl+Shift+S bound to `tarnbeck --capture`, the real Screenshot
# portal. Times from the virtual key press until both overlays are mapped full
# screen, against the same binding running a command that only notes the time.
# Run by hand: bench_wayland_hotkey.sh BUILD_DIR [RUNS]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench_wayland_hotkey.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-10}
# shellcheck source=../tests/support/wayland_session.sh
. "$root/tests/support/wayland_session.sh"
unset QT_QPA_PLATFORM

work=$(mktemp -d /tmp/tarnbeck-bench.XXXXXX) || exit 1
chmod 755 "$work"
trap 'wl_session_stop; rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/share/tarnbeck"
cp "$build/bin/tarnbeck" "$work/bin/" && cp -r "$build/share/tarnbeck/dictionaries" "$root/assets" \
    "$work/share/tarnbeck/" || exit 1
chmod -R a+rX "$work"
app=$work/bin/tarnbeck

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
overlays_up() {
    local lines
    lines=$(wl_windows | grep 'title=Select a screen area .*fullscreen=1')
    grep -q '^HEADLESS-1 ' <<< "$lines" && grep -q '^HEADLESS-2 ' <<< "$lines"
}
window_back() { wl_windows | grep -q 'app_id=tarnbeck title= '; }

wl_session_start 2 1.5 || exit 1
wl_spawn "$WL_SESSION_DIR/logs/app.log" env QT_QPA_PLATFORM=wayland "$app"
_wl_wait_for window_back || exit 1

# Baseline: the binding alone, a process that writes the time.
stamp=$WL_SESSION_DIR/out/stamp
printf '#!/bin/sh\ndate +%%s%%3N > %s\n' "$stamp" > "$work/bin/stamp"
chmod 755 "$work/bin/stamp"
wl_bind ctrl+shift+s "$work/bin/stamp"
: > "$work/baseline"
for ((i = 0; i < runs; i++)); do
    rm -f "$stamp"
    t0=$(date +%s%3N)
    wl_keys ctrl+shift+s
    _wl_wait_for test -s "$stamp" || exit 1
    echo $(($(cat "$stamp") - t0)) >> "$work/baseline"
done

wl_bind ctrl+shift+s env QT_QPA_PLATFORM=wayland "$app" --capture
: > "$work/overlays"
for ((i = 0; i < runs; i++)); do
    wl_move 400 400
    t0=$(date +%s%3N)
    wl_keys ctrl+shift+s
    _wl_wait_for overlays_up || { echo "no overlays in run $i" >&2; exit 1; }
    echo $(($(date +%s%3N) - t0)) >> "$work/overlays"
    wl_keys escape
    _wl_wait_for window_back || exit 1
    sleep 0.3
done

base=$(median < "$work/baseline")
over=$(median < "$work/overlays")
printf '%-44s %10s %8s\n' "key press to ..." "median ms" "ratio"
printf '%-44s %10s %8s\n' "the bound command running (baseline)" "$base" "1.0"
printf '%-44s %10s %8s\n' "overlays on both outputs (tarnbeck --capture)" "$over" \
    "$(awk -v a="$over" -v b="$base" 'BEGIN { printf "%.1f", b ? a / b : 0 }')"
echo "($runs runs each; the overlays include the window's 200 ms pause and the portal's picture)"
