#!/usr/bin/env bash
# Key press to overlays on Wayland desktops: headless sway (two outputs, the
# second at scale 1.5), GNOME Shell and KWin (two monitors each), with
# Ctrl+Shift+S bound to `tarnbeck --capture` as the desktop's own shortcut
# and the desktop's Screenshot portal, the app on Qt's wayland platform.
# Beside it, the bare binding: Ctrl+Shift+B bound to a command that only
# notes the time. Where the time goes, from the app's own log:
#   hand-over  key -> the running app hears the second start's request
#   leaving    -> the portal is asked (the window has left the screen)
#   portal     -> the desktop's answer is in
#   picture    -> its picture is read and cut into the monitors' parts
#   overlay    -> the overlays are on both monitors (as the compositor sees it)
# Run by hand: bench_wayland_hotkey.sh BUILD_DIR [RUNS] [sway|gnome|kde]...
# (as root each session runs as nobody). Medians of RUNS runs, in ms.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench_wayland_hotkey.sh BUILD_DIR [RUNS] [sway|gnome|kde]...}" && pwd)
runs=${2:-10}
shift $(($# >= 2 ? 2 : $#))
desktops=("$@")
((${#desktops[@]})) || desktops=(sway gnome kde)
unset QT_QPA_PLATFORM

median() { sort -n | awk '{ v[NR] = $1 } END { if (!NR) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s%3N; }

# The app's log lines as "EPOCH-MS CATEGORY MESSAGE".
log_times() {
    sed -n 's/^\([0-9-]* [0-9:.]*\)|\([^|]*\)|\(.*\)$/\1|\2|\3/p' "$1" | while IFS='|' read -r when category message; do
        printf '%s %s %s\n' "$(date -d "$when" +%s%3N)" "$category" "$message"
    done
}
# The first log time at or after T of a line containing TEXT.
log_time_after() { log_times "$1" | awk -v t="$2" -v text="$3" '$1 >= t && index($0, text) { print $1; exit }'; }

# One desktop: prints "DESKTOP BASE OVERLAY HANDOVER LEAVING PORTAL PICTURE OVERLAY-PART".
bench_desktop() {
    local desktop=$1 work
    work=$(mktemp -d /var/tmp/tarnbeck-bench.XXXXXX) || return 1
    chmod 755 "$work"
    mkdir -p "$work/bin" "$work/share/tarnbeck"
    cp "$build/bin/tarnbeck" "$work/bin/" && cp -r "$build/share/tarnbeck/dictionaries" "$root/assets" \
        "$work/share/tarnbeck/" || return 1
    chmod -R a+rX "$work"
    local app=$work/bin/tarnbeck
    case $desktop in
    sway)
        # shellcheck source=../tests/support/wayland_session.sh
        . "$root/tests/support/wayland_session.sh"
        wl_session_start 2 1.5 > /dev/null 2>&1 || return 1
        keys() { wl_keys "$@"; }
        overlays_at() { # T: epoch ms once both overlays are up (polled)
            local deadline=$(($(now) + 20000))
            until wl_windows | grep 'title=Select a screen area .*fullscreen=1' | awk '{ print $1 }' | sort -u | wc -l | grep -q 2; do
                (($(now) < deadline)) || return 1
                sleep 0.005
            done
            now
        }
        window_back() { wl_windows | grep -qiE 'app_id=(com.korvane.)?tarnbeck title= '; }
        ;;
    gnome | kde)
        # shellcheck source=../tests/support/require_tool.sh
        . "$root/tests/support/require_tool.sh"
        # shellcheck source=../tests/support/desktop_driver.sh
        . "$root/tests/support/desktop_driver.sh"
        desktop_require "$desktop" > /dev/null
        platform=wayland
        d_start 2 > /dev/null 2>&1 || return 1
        keys() { d_keys "$@"; }
        window_back() { main_window_shown; }
        if [[ $desktop == gnome ]]; then
            overlays_at() { # in the shell: real time once both are shown
                gn_eval "const GLib = imports.gi.GLib; global._bkOv = null;
                    global._bkSrc = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 2, () => {
                        const mons = new Set(global.get_window_actors().filter(a => a.visible &&
                            a.meta_window.get_title() == 'Select a screen area').map(a => a.meta_window.get_monitor()));
                        if (mons.size < 2) return true;
                        global._bkOv = String(Math.round(GLib.get_real_time() / 1000)); return false; }); 'ok'" > /dev/null
                local t deadline=$(($(now) + 20000))
                until t=$(gn_eval 'global._bkOv === null ? "" : global._bkOv') && [[ -n $t ]]; do
                    (($(now) < deadline)) || return 1
                    sleep 0.02
                done
                echo "$t"
            }
        else
            kd_watch_start > /dev/null
            overlays_at() { # KWin's own Date.now() of the second overlay's arrival
                local t0=$1 t deadline=$(($(now) + 20000))
                until t=$(kd_events_since "$t0" | awk '$2 == "added" { line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", line)
                        if (index(line, "Select a screen area") == 1 && !($3 in seen)) { seen[$3] = 1; if (++k == 2) { print $1; exit } } }') &&
                    [[ -n $t ]]; do
                    (($(now) < deadline)) || return 1
                    sleep 0.02
                done
                echo "$t"
            }
        fi
        ;;
    esac
    local log=$WL_SESSION_DIR/logs/app.log stamp=$WL_SESSION_DIR/out/stamp
    wl_spawn "$log" env QT_QPA_PLATFORM=wayland QT_LOGGING_RULES='tarnbeck.instance=true;tarnbeck.selection.portal=true' \
        QT_MESSAGE_PATTERN='%{time yyyy-MM-dd hh:mm:ss.zzz}|%{category}|%{message}' "$app"
    _WL_WAIT_S=30 _wl_wait_for window_back || return 1
    printf '#!/bin/sh\ndate +%%s%%3N > %s\n' "$stamp" > "$work/bin/stamp"
    chmod 755 "$work/bin/stamp"
    case $desktop in
    sway)
        wl_bind ctrl+shift+s "$app" --capture
        wl_bind ctrl+shift+b "$work/bin/stamp"
        ;;
    gnome)
        wl_run "$app" --bind-shortcut > /dev/null || return 1
        local path=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/bench/
        local schema=org.gnome.settings-daemon.plugins.media-keys
        wl_run gsettings set "$schema.custom-keybinding:$path" name bench
        wl_run gsettings set "$schema.custom-keybinding:$path" command "$work/bin/stamp"
        wl_run gsettings set "$schema.custom-keybinding:$path" binding '<Control><Shift>b'
        local list
        list=$(wl_run gsettings get "$schema" custom-keybindings)
        wl_run gsettings set "$schema" custom-keybindings "${list%]}, '$path']"
        _gn_b() { [[ $(gn_eval 'String(global.display.get_keybinding_action(56, 5))') != 0 ]]; }
        _wl_wait_for _gn_b
        d_await_shortcut
        ;;
    kde)
        wl_run "$app" --bind-shortcut > /dev/null || return 1
        local apps=$WL_SESSION_DIR/home/.local/share/applications id=net.local.bench-stamp.desktop
        printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=bench stamp' "Exec=$work/bin/stamp" 'NoDisplay=true' \
            > "$apps/$id" && chmod 644 "$apps/$id"
        wl_run gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
            --method org.kde.KGlobalAccel.doRegister "['$id', '', 'bench stamp', '']" > /dev/null
        wl_run gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
            --method org.kde.KGlobalAccel.setForeignShortcut "['$id', '_launch', 'bench stamp', 'bench stamp']" \
            "[$((0x04000000 | 0x02000000 | 0x42))]" > /dev/null
        ;;
    esac
    local i t0 t base=() over=() hand=() pause=() portal=() reading=() overlay=() heard asked answered picture
    for ((i = 0; i < runs; i++)); do
        rm -f "$stamp"
        t0=$(now)
        keys ctrl+shift+b
        _WL_WAIT_S=10 _wl_wait_for test -s "$stamp" || { echo "no stamp in run $i" >&2; return 1; }
        base+=($(($(cat "$stamp") - t0)))
    done
    for ((i = 0; i < runs; i++)); do
        [[ $desktop == sway ]] && wl_move 400 400
        sleep 0.3
        t0=$(now)
        keys ctrl+shift+s
        t=$(overlays_at "$t0") || { echo "no overlays in run $i" >&2; return 1; }
        over+=($((t - t0)))
        heard=$(log_time_after "$log" "$t0" 'a later start asks for a capture')
        asked=$(log_time_after "$log" "$t0" 'asking for the screen')
        answered=$(log_time_after "$log" "$t0" 'the desktop answered')
        picture=$(log_time_after "$log" "$t0" 'cut into')
        if [[ -n $heard && -n $asked && -n $answered && -n $picture ]]; then
            hand+=($((heard - t0))) pause+=($((asked - heard))) portal+=($((answered - asked)))
            reading+=($((picture - answered))) overlay+=($((t - picture)))
        fi
        keys escape
        _wl_wait_for window_back || return 1
    done
    printf '%s %s %s %s %s %s %s %s\n' "$desktop" \
        "$(printf '%s\n' "${base[@]}" | median)" "$(printf '%s\n' "${over[@]}" | median)" \
        "$(printf '%s\n' "${hand[@]}" | median)" "$(printf '%s\n' "${pause[@]}" | median)" \
        "$(printf '%s\n' "${portal[@]}" | median)" "$(printf '%s\n' "${reading[@]}" | median)" \
        "$(printf '%s\n' "${overlay[@]}" | median)"
    wl_session_stop > /dev/null 2>&1
    rm -rf "$work"
}

# One desktop's row only, from inside a private /tmp (see below).
if [[ ${desktops[0]} == --row ]]; then
    bench_desktop "${desktops[1]}"
    exit
fi

printf '%-7s %9s %10s %6s | %9s %7s %7s %7s %8s\n' desktop "bare key" "overlays" ratio hand-over leaving portal picture overlay
for desktop in "${desktops[@]}"; do
    # xdg-desktop-portal-wlr writes every picture to /tmp/out.png: as root,
    # sway runs with a /tmp of its own, so that nobody else's session meets it.
    if [[ $desktop == sway && $EUID == 0 ]]; then
        row=$(unshare --mount --propagation private sh -c \
            'mount -t tmpfs -o mode=1777 tmpfs /tmp && mkdir -m 1777 /tmp/.X11-unix && exec "$@"' \
            sh bash "$0" "$build" "$runs" --row sway 2> "/var/tmp/bench-$desktop.err")
    else
        row=$( (bench_desktop "$desktop") 2> "/var/tmp/bench-$desktop.err")
    fi
    [[ -n $row ]] || { echo "$desktop: failed (see /var/tmp/bench-$desktop.err)"; continue; }
    read -r d b o h p q r v <<< "$row"
    printf '%-7s %9s %10s %6s | %9s %7s %7s %7s %8s\n' "$d" "$b" "$o" \
        "$(awk -v a="$o" -v b="$b" 'BEGIN { printf "%.1f", b ? a / b : 0 }')" "$h" "$p" "$q" "$r" "$v"
done
echo "(medians of $runs runs in ms; the app on Qt's wayland platform, its window on screen at the key press)"
