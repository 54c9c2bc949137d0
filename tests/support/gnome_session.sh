# shellcheck shell=bash
# gnome_session.sh: a private, headless GNOME Shell Wayland session for tests.
#
#   . gnome_session.sh
#   gn_session_start [MONITORS]      # gnome-shell --headless with virtual monitors (WL_MODES,
#                                    # at GN_SCALES), Xwayland, D-Bus, PipeWire,
#                                    # xdg-desktop-portal(-gnome)
#   gn_set_scales S0 S1...           # the monitors side by side at these scales (the nearest
#                                    # mutter offers; fractional ones need GN_SCALES at start)
#   gn_eval JS                       # org.gnome.Shell.Eval (our extension turns on unsafe mode)
#   gn_move X Y / gn_click X Y / gn_drag X1 Y1 X2 Y2 [STEPS]   # Clutter virtual pointer
#   gn_keys ctrl+shift+s             # Clutter virtual keyboard (evdev codes)
#   gn_windows                       # one line per window: monitor, class, rect, focus, title
#   gn_monitors                      # "i x y w h scale" per monitor
#   gn_screenshot OUT.png            # the compositor's own picture (org.gnome.Shell.Screenshot),
#                                    # in the pixels windows and the pointer are placed in
#   gn_clipboard                     # the clipboard's text (St.Clipboard; mutter has no
#                                    # wlr-data-control, so wl-paste cannot read it)
#   gn_show_text FILE MONITOR PX     # a GTK window of FILE's text, on MONITOR's top left
#                                    # (900x200, times the monitor's scale in physical pixels)
#   gn_find_button LABEL             # "X Y" of a shell dialog's button (the portal's
#                                    # permission dialog is a shell modal dialog)
#   gn_media_keys                    # gsd-media-keys, which serves custom keybindings
#   gn_overlay_watch TITLE N; gn_keys ...; gn_overlay_ms   # key -> N such windows shown,
#                                    # timed inside the shell
#   wl_run / wl_spawn / wl_session_stop                      # as in wayland_session.sh
#
# Packages (Debian 12): gnome-shell mutter xdg-desktop-portal-gnome xdg-desktop-portal-gtk
# gnome-settings-daemon xwayland pipewire dbus-bin libglib2.0-bin python3-gi gir1.2-gtk-3.0
# python3-pil python3-numpy util-linux.
# gnome-shell 43 has no --unsafe-mode flag: a small extension in the
# session's home (enabled through the keyfile GSettings back end) sets it,
# and closes the overview the shell opens at start. Unsafe mode also shows
# a notification; banners are off. Without gnome-session nobody tells the
# bus the displays, which _ns_activation_env does. The portal's first
# non-interactive screenshot asks "Allow Applications to Take Screenshots?";
# GN_ALLOW_SCREENSHOTS=1 (the default) stores "yes" in the permission store
# at start, as an earlier Allow would have.

_GN_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=namespaced_session.sh
. "$_GN_HERE/namespaced_session.sh"

_gn_extension() {
    local d=$_WL_DIR/home/.local/share/gnome-shell/extensions/tk-unsafe@local
    mkdir -p "$d"
    cat > "$d/metadata.json" << 'JSON'
{"uuid": "tk-unsafe@local", "name": "tests: unsafe mode", "description": "tests", "shell-version": ["43", "44", "45"]}
JSON
    cat > "$d/extension.js" << 'JS'
const Main = imports.ui.main;
function init() {}
function enable() {
    global.context.unsafe_mode = true;
    Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
    if (!Main.layoutManager._startingUp) Main.overview.hide();
}
function disable() {}
JS
    mkdir -p "$_WL_DIR/home/.config/glib-2.0/settings"
    cat > "$_WL_DIR/home/.config/glib-2.0/settings/keyfile" << 'KEYS'
[org/gnome/shell]
enabled-extensions=['tk-unsafe@local']
welcome-dialog-last-shown-version='999'
[org/gnome/desktop/interface]
enable-animations=true
[org/gnome/mutter]
edge-tiling=false
[org/gnome/desktop/notifications]
show-banners=false
KEYS
    # Mutter 43 scales a monitor by a fraction only in its logical layout,
    # behind an experimental feature; windows and the pointer are then placed
    # in logical pixels.
    local scale
    for scale in ${GN_SCALES:-}; do
        [[ $scale =~ ^[0-9]+$ ]] && continue
        sed -i "s/^edge-tiling=false\$/&\nexperimental-features=['scale-monitor-framebuffer']/" \
            "$_WL_DIR/home/.config/glib-2.0/settings/keyfile"
        break
    done
}

# Prints the JS value of CODE: a string as it is, anything else as JSON.
gn_eval() {
    local out
    out=$(wl_run gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1" 2>&1) || { echo "$out" >&2; return 1; }
    /usr/bin/python3 -c '
import ast, json, sys
text = sys.argv[1]
if not text.startswith("(true, "):
    sys.stderr.write(text + "\n"); sys.exit(1)
value = ast.literal_eval(text[len("(true, "):-1])
try:
    value = json.loads(value)
except ValueError:
    pass
print(value if isinstance(value, str) else json.dumps(value))' "$out"
}

_gn_overview_closed() { [[ $(gn_eval 'imports.ui.main.overview.visible') == false ]]; }

gn_session_start() {
    local monitors=${1:-2} t0
    t0=$(_wl_now_ms)
    _ns_require gnome-shell || return 1
    WL_DESKTOP=GNOME WL_SESSION_DESKTOP=gnome
    _ns_prepare || return 1
    _gn_extension
    _ns_own
    _ns_namespace || { wl_session_stop; return 1; }
    _ns_buses || { wl_session_stop; return 1; }
    local -a modes mon
    read -r -a modes <<< "${WL_MODES:-1200x900 1280x720 1280x720}"
    local i
    for ((i = 0; i < monitors; i++)); do mon+=(--virtual-monitor "${modes[i]}"); done
    _WL_WAYLAND=wayland-gn
    wl_spawn "$_WL_DIR/logs/gnome-shell.log" gnome-shell --headless --wayland --wayland-display="$_WL_WAYLAND" \
        "${mon[@]}" || { wl_session_stop; return 1; }
    _WL_WAIT_S=30 _wl_wait_for gn_eval 1 || {
        _wl_log "gnome-shell gave no Eval: $(tail -n 5 "$_WL_DIR/logs/gnome-shell.log")"
        wl_session_stop
        return 1
    }
    _WL_WAIT_S=10 _wl_wait_for _gn_overview_closed
    _WL_DISPLAY=$(gn_eval "imports.gi.GLib.getenv('DISPLAY')")
    _WL_XAUTH=$(gn_eval "imports.gi.GLib.getenv('XAUTHORITY')")
    _ns_activation_env || { wl_session_stop; return 1; }
    if [[ ${GN_ALLOW_SCREENSHOTS:-1} == 1 ]]; then
        gn_screenshot_permission yes || { _wl_log "no permission store"; wl_session_stop; return 1; }
    fi
    if [[ -n ${GN_SCALES:-} ]]; then
        gn_set_scales $GN_SCALES || { _wl_log "the monitors took no scales"; wl_session_stop; return 1; }
    fi
    _ns_export
    _wl_log "GNOME session up in $(($(_wl_now_ms) - t0)) ms: $_WL_DIR (user $_WL_USER, WAYLAND_DISPLAY=$_WL_WAYLAND, DISPLAY=${_WL_DISPLAY:-none})"
}

# Sets the permission store's screenshot entry for unsandboxed apps
# (GN_ALLOW_SCREENSHOTS=1 does this at start): yes, no, or "" to delete it.
gn_screenshot_permission() {
    if [[ -z $1 ]]; then
        wl_run gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
            --object-path /org/freedesktop/impl/portal/PermissionStore \
            --method org.freedesktop.impl.portal.PermissionStore.DeletePermission screenshot screenshot '' > /dev/null
    else
        wl_run gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
            --object-path /org/freedesktop/impl/portal/PermissionStore \
            --method org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot '' "['$1']" > /dev/null
    fi
}
# The stored answer: yes, no, or none.
gn_screenshot_permission_is() {
    local out
    out=$(wl_run gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
        --object-path /org/freedesktop/impl/portal/PermissionStore \
        --method org.freedesktop.impl.portal.PermissionStore.GetPermission screenshot screenshot '' 2> /dev/null)
    case $out in
    *"'yes'"*) echo yes ;; *"'no'"*) echo no ;; *) echo none ;;
    esac
}

# Through mutter's DisplayConfig, as Settings > Displays does: monitor i at
# the scale its mode offers nearest to Si (mutter offers 2 from 2560x1440 up;
# fractions only in its logical layout), side by side in mutter's layout,
# physical or logical.
gn_set_scales() {
    local state serial config="" x=0 i=0 want scale mode width
    state=$(wl_run gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
        --method org.gnome.Mutter.DisplayConfig.GetCurrentState) || return 1
    serial=$(sed -n 's/^(uint32 \([0-9]*\),.*/\1/p' <<< "$state")
    _GN_LOGICAL=0
    [[ $state == *"'layout-mode': <uint32 1>"* ]] && _GN_LOGICAL=1
    local -a modes scales
    read -r -a modes <<< "${WL_MODES:-1200x900 1280x720 1280x720}"
    for want in "$@"; do
        mode=${modes[i]}
        scale=$(_gn_offered_scale "$state" "$mode" "$want") || {
            _wl_log "mutter offers no scale near $want for $mode: $(_gn_offered_scale "$state" "$mode")"
            return 1
        }
        scales+=("$scale")
        config+="${config:+, }($x, 0, $scale, 0, $([[ $i == 0 ]] && echo true || echo false), [('Meta-$i', '$mode@60.000', @a{sv} {})])"
        width=${mode%x*}
        ((_GN_LOGICAL)) && width=$(awk -v w="$width" -v s="$scale" 'BEGIN { printf "%d", w / s + 0.5 }')
        x=$((x + width))
        i=$((i + 1))
    done
    wl_run gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
        --method org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig "$serial" 1 "[$config]" "@a{sv} {}" > /dev/null || return 1
    _gn_scaled() {
        gn_monitors | awk -v want="$*" 'BEGIN { n = split(want, s, " ") }
            { d = $6 - s[NR]; if (d > 0.001 || d < -0.001) bad = 1 }
            END { exit bad || NR != n }'
    }
    _wl_wait_for _gn_scaled "${scales[@]}" || return 1
    _GN_STAGE=$(gn_eval 'global.stage.width + " " + global.stage.height')
    _wl_log "monitors (x y w h scale, $( ((_GN_LOGICAL)) && echo logical || echo physical) layout): $(gn_monitors | cut -d' ' -f2- | paste -sd '|')"
}

# The scale MODE offers nearest to WANT (within 0.05), or with no WANT the
# offered ones, from GetCurrentState's text.
_gn_offered_scale() {
    /usr/bin/python3 -c '
import re, sys
m = re.search(r"\x27%s@[0-9.]+\x27, \d+, \d+, [0-9.]+, [0-9.]+, \[([^\]]*)\]" % re.escape(sys.argv[2]), sys.argv[1])
if not m:
    sys.exit(1)
offered = [v.strip() for v in m.group(1).split(",")]
if len(sys.argv) < 4:
    print(" ".join(offered))
    sys.exit(0)
best = min(offered, key=lambda v: abs(float(v) - float(sys.argv[3])))
if abs(float(best) - float(sys.argv[3])) > 0.05:
    sys.exit(1)
print(best)' "$@"
}

_GN_JS_INPUT='const Clutter = imports.gi.Clutter, GLib = imports.gi.GLib;
const seat = Clutter.get_default_backend().get_default_seat();
if (!global._tkp) global._tkp = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
if (!global._tkk) global._tkk = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
const t = GLib.get_monotonic_time();'

gn_move() { gn_eval "$_GN_JS_INPUT global._tkp.notify_absolute_motion(t, $1, $2); 'ok'" > /dev/null; }
# Clutter's button numbers, not evdev codes.
_gn_button() { gn_eval "$_GN_JS_INPUT global._tkp.notify_button(t, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.$1); 'ok'" > /dev/null; }
gn_click() { gn_move "$1" "$2" && sleep 0.03 && _gn_button PRESSED && sleep 0.03 && _gn_button RELEASED; }
gn_drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-8} i
    gn_move "$x1" "$y1" && sleep 0.03 && _gn_button PRESSED && sleep 0.03 || return 1
    for ((i = 1; i <= steps; i++)); do
        gn_move $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps)) || return 1
        sleep 0.016
    done
    _gn_button RELEASED
}
# Presses COMBO's keys in order and releases them in reverse, in one Eval;
# the first press of a gn_overlay_watch is its time zero.
gn_keys() {
    local -a names codes
    local name js="" i
    IFS=+ read -r -a names <<< "$1"
    for name in "${names[@]}"; do codes+=("$(_wl_keycode "$name")") || return 1; done
    for i in "${codes[@]}"; do js+="global._tkk.notify_key(t, $i, Clutter.KeyState.PRESSED);"; done
    for ((i = ${#codes[@]} - 1; i >= 0; i--)); do js+="global._tkk.notify_key(t + 20000, ${codes[i]}, Clutter.KeyState.RELEASED);"; done
    gn_eval "$_GN_JS_INPUT if (global._tkKeyT === null) global._tkKeyT = t; $js 'ok'" > /dev/null
}

gn_windows() {
    gn_eval 'global.get_window_actors().map(a => { const w = a.meta_window, r = w.get_frame_rect();
        return [w.get_monitor(), "class=" + w.get_wm_class(), "pid=" + w.get_pid(),
            "rect=" + r.x + "," + r.y + " " + r.width + "x" + r.height, "fullscreen=" + w.is_fullscreen(),
            "focused=" + w.has_focus(), "x11=" + (w.get_client_type() == 1), "shown=" + a.visible,
            "title=" + w.get_title()].join(" "); }).join("\\n")'
}
gn_monitors() {
    gn_eval 'Array.from({length: global.display.get_n_monitors()}, (_, i) => { const g = global.display.get_monitor_geometry(i);
        return [i, g.x, g.y, g.width, g.height, global.display.get_monitor_scale(i)].join(" "); }).join("\\n")'
}

gn_screenshot() {
    local tmp=$_WL_DIR/out/shot.$RANDOM.png
    wl_run gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell/Screenshot \
        --method org.gnome.Shell.Screenshot.Screenshot false false "$tmp" > /dev/null || return 1
    # The logical layout's picture comes at the highest monitor's scale:
    # brought down to the logical pixels the rest of the kit speaks in.
    if [[ ${_GN_LOGICAL:-0} == 1 ]]; then
        /usr/bin/python3 -c '
import sys
from PIL import Image
shot = Image.open(sys.argv[1])
size = (int(sys.argv[2]), int(sys.argv[3]))
if shot.size != size:
    shot.resize(size, Image.BOX).save(sys.argv[1])' "$tmp" "${_GN_STAGE% *}" "${_GN_STAGE#* }" || return 1
    fi
    mv "$tmp" "$1"
}

gn_clipboard() {
    gn_eval 'global._tkclip = null; imports.gi.St.Clipboard.get_default().get_text(imports.gi.St.ClipboardType.CLIPBOARD, (c, t) => { global._tkclip = t === null ? "" : t; }); "ok"' > /dev/null || return 1
    local i
    for i in $(seq 50); do
        [[ $(gn_eval 'global._tkclip !== null') == true ]] && { gn_eval 'global._tkclip'; return 0; }
        sleep 0.05
    done
    return 1
}

_gn_has_title() { gn_windows | grep -q "title=$1\$"; }
# Prints the window's id once it shows at its place on MONITOR (0-based).
gn_show_text() {
    local file=$1 monitor=${2:-0} px=${3:-16} id
    id=gntext$RANDOM
    _ns_text_window "$id" "$file" "$px" || return 1
    _wl_wait_for _gn_has_title "$id" || { _wl_log "no text window $id"; return 1; }
    _gn_place() {
        gn_eval "const w = global.get_window_actors().map(a => a.meta_window).find(w => w.get_title() == '$id');
            w.move_to_monitor($monitor); const g = global.display.get_monitor_geometry($monitor);
            const s = ${_GN_LOGICAL:-0} ? 1 : global.display.get_monitor_scale($monitor);
            w.move_resize_frame(true, g.x + 40, g.y + 60, 900 * s, 200 * s); 'ok'" > /dev/null
    }
    _gn_placed() {
        gn_windows | grep -q "rect=$(gn_eval "const g = global.display.get_monitor_geometry($monitor);
            const s = ${_GN_LOGICAL:-0} ? 1 : global.display.get_monitor_scale($monitor);
            (g.x + 40) + ',' + (g.y + 60) + ' ' + 900 * s + 'x' + 200 * s") .*title=$id\$"
    }
    # A window still being mapped may take the shell's own placement after
    # ours: asked again until it is where it was asked to be.
    _gn_placed_or_again() { _gn_placed && return 0; _gn_place; return 1; }
    _gn_place
    _wl_wait_for _gn_placed_or_again || { _wl_log "text window $id not placed"; return 1; }
    echo "$id"
}

gn_find_button() {
    gn_eval "const St = imports.gi.St;
        function find(a) { if (a instanceof St.Button && a.label == '$1' && a.mapped) return a;
            for (const c of a.get_children()) { const r = find(c); if (r) return r; } return null; }
        const b = find(imports.ui.main.uiGroup);
        if (!b) 'none'; else { const [x, y] = b.get_transformed_position(), [w, h] = b.get_transformed_size();
            Math.round(x + w / 2) + ' ' + Math.round(y + h / 2); }"
}

# gsd-media-keys serves the custom keybindings of Settings > Keyboard; it
# grabs them from the shell (GrabAccelerators) and runs their commands.
gn_media_keys() {
    [[ -n ${_GN_MEDIA_KEYS:-} ]] && return 0
    wl_spawn "$_WL_DIR/logs/gsd-media-keys.log" /usr/libexec/gsd-media-keys || return 1
    _GN_MEDIA_KEYS=$_WL_LAST_PID
    _wl_wait_for wl_run gdbus introspect --session --dest org.gnome.SettingsDaemon.MediaKeys \
        --object-path /org/gnome/SettingsDaemon/MediaKeys || { _wl_log "gsd-media-keys did not start"; return 1; }
}

# Times, inside the shell, from the next gn_keys (or from now, with "now")
# until N shown windows titled TITLE are on N different monitors;
# gn_overlay_ms then prints the milliseconds, or "none".
gn_overlay_watch() {
    gn_eval "const GLib = imports.gi.GLib;
        global._tkOvT = null; global._tkKeyT = null; if ('${3:-}' == 'now') global._tkKeyT = GLib.get_monotonic_time();
        if (global._tkOvSrc) GLib.source_remove(global._tkOvSrc);
        global._tkOvSrc = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 5, () => {
            const mons = new Set(global.get_window_actors().filter(a => a.visible && a.meta_window.get_title() == '$1')
                .map(a => a.meta_window.get_monitor()));
            if (mons.size >= $2) { global._tkOvT = GLib.get_monotonic_time(); global._tkOvSrc = 0; return false; }
            return true; }); 'ok'" > /dev/null
}
gn_overlay_ms() {
    gn_eval 'global._tkOvT && global._tkKeyT ? String(Math.round((global._tkOvT - global._tkKeyT) / 1000)) : "none"'
}
