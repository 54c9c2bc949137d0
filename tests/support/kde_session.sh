# shellcheck shell=bash
# kde_session.sh: a private, headless KDE Plasma KWin Wayland session for tests.
#
#   . kde_session.sh
#   kd_session_start [OUTPUTS]     # kwin_wayland --virtual (OUTPUTS x KD_WIDTH x KD_HEIGHT side
#                                  # by side, each at KD_SCALE), Xwayland, D-Bus, PipeWire,
#                                  # xdg-desktop-portal(-kde);
#                                  # kglobalaccel runs inside KWin
#   kd_move X Y / kd_click X Y / kd_drag X1 Y1 X2 Y2 [STEPS]   # fake input pointer
#   kd_keys ctrl+shift+s           # fake input keyboard (evdev codes)
#   kd_windows                     # one line per managed window (a KWin script's print)
#   kd_x11_visible TITLE           # visible X11 windows of that title (override-redirect
#                                  # ones are not in KWin's client list)
#   kd_outputs                     # "i x y w h" per output
#   kd_screenshot OUT.png          # the compositor's own picture (ScreenShot2), in logical pixels
#   kd_clipboard                   # wl-paste (KWin has wlr-data-control)
#   kd_show_text FILE OUTPUT PX    # a GTK window of FILE's text on OUTPUT's top left
#   kd_watch_start; kd_overlay_ms T TITLE N   # ms from epoch-ms T until N windows titled
#                                  # TITLE were added on N screens (a KWin script's log)
#   kd_activate TITLE              # gives that window the focus, as a click would
#   wl_run / wl_spawn / wl_session_stop                        # as in wayland_session.sh
#
# Packages (Debian 12): kwin-wayland xdg-desktop-portal-kde qml-module-org-kde-kirigami2
# qml-module-qtquick-controls2 qml-module-qtquick-layouts (the portal's dialogs load them,
# and it dies on the first Screenshot without) qtwayland5 xwayland pipewire wl-clipboard
# xdotool gcc libwayland-dev python3-gi gir1.2-gtk-3.0 python3-pil python3-numpy.
# /usr/bin/kwin_wayland carries cap_sys_resource=ep; where the bounding set
# lacks it (containers) exec fails with "Operation not permitted", so the kit
# runs a plain copy. KWin hands fake input and ScreenShot2 only to
# executables a desktop file vouches for (matched by /proc/PID/exe), so the
# input helper and a copy of python get desktop files. The outputs are
# black (no plasmashell): put something on them before judging a picture.

_KD_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=namespaced_session.sh
. "$_KD_HERE/namespaced_session.sh"

# Desktop files that grant the kit's own helpers what KWin keeps back.
_kd_helpers() {
    local apps=$_WL_DIR/home/.local/share/applications
    cp /usr/bin/kwin_wayland "$_WL_DIR/bin/kwin_wayland" || return 1
    # shellcheck disable=SC2046
    gcc -O2 -o "$_WL_DIR/bin/kde_input" "$_KD_HERE/kde_input.c" $(pkg-config --cflags --libs wayland-client) || return 1
    cp "$_KD_HERE/kwin_shot.py" "$_WL_DIR/bin/" || return 1
    cp "$(readlink -f /usr/bin/python3)" "$_WL_DIR/bin/kit-python" || return 1
    mkdir -p "$apps"
    printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=test screenshots' 'NoDisplay=true' \
        "Exec=$_WL_DIR/bin/kit-python %f" 'X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2' \
        > "$apps/test-kwin-shot.desktop"
    printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=test input' 'NoDisplay=true' \
        "Exec=$_WL_DIR/bin/kde_input" 'X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input' \
        > "$apps/test-kde-input.desktop"
    chmod -R a+rX "$_WL_DIR/bin"
}

_kd_find_x() { ls "/proc/$_WL_NS_PID/root/tmp/.X11-unix/" 2> /dev/null | grep -q '^X[0-9]'; }

# KWin makes the X11 socket itself and hands it to Xwayland, so the file is
# there well before Xwayland answers anyone. Until then Xwayland is setting
# up, and Xwayland 22.1 must see no seat change while it sets up its input:
# it counts one capabilities event per seat it binds and round-trips until
# the count is back at zero, so a fake input device that comes and goes
# then (every kd_move, kd_click, kd_keys brings one) sends it below zero,
# into a round-trip loop for good, and no X client is ever answered. So the
# session is up only once Xwayland answers an X client of the kit's own.
_kd_x_answers() { wl_run timeout 5 xdotool getdisplaygeometry; }

kd_session_start() {
    local outputs=${1:-2} t0
    t0=$(_wl_now_ms)
    _ns_require kwin_wayland gcc xdotool wl-paste || return 1
    WL_DESKTOP=KDE WL_SESSION_DESKTOP=KDE
    WL_EXTRA_ENV=(KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 "QT_LOGGING_RULES=kwin_scripting=true;js=true")
    _ns_prepare || return 1
    _kd_helpers || { wl_session_stop; return 1; }
    _ns_own
    _ns_namespace || { wl_session_stop; return 1; }
    _ns_buses || { wl_session_stop; return 1; }
    _WL_WAYLAND=wayland-kd
    wl_spawn "$_WL_DIR/logs/kwin.log" "$_WL_DIR/bin/kwin_wayland" --virtual --socket "$_WL_WAYLAND" \
        --width "${KD_WIDTH:-1280}" --height "${KD_HEIGHT:-720}" --scale "${KD_SCALE:-1}" \
        --output-count "$outputs" --xwayland ||
        { wl_session_stop; return 1; }
    _WL_WAIT_S=20 _wl_wait_for test -S "$_WL_RT/$_WL_WAYLAND" || {
        _wl_log "kwin did not start: $(tail -n 5 "$_WL_DIR/logs/kwin.log")"
        wl_session_stop
        return 1
    }
    _WL_WAIT_S=20 _wl_wait_for wl_run gdbus introspect --session --dest org.kde.KWin --object-path /KWin ||
        { _wl_log "no org.kde.KWin: $(tail -n 5 "$_WL_DIR/logs/kwin.log")"; wl_session_stop; return 1; }
    _WL_WAIT_S=10 _wl_wait_for _kd_find_x || { _wl_log "no Xwayland"; wl_session_stop; return 1; }
    _WL_DISPLAY=:$(ls "/proc/$_WL_NS_PID/root/tmp/.X11-unix/" | sed -n 's/^X\([0-9]*\)$/\1/p' | head -n 1)
    _WL_XAUTH=$(find "$_WL_RT" -maxdepth 1 -name 'xauth_*' | head -n 1)
    _WL_WAIT_S=20 _wl_wait_for _kd_x_answers ||
        { _wl_log "Xwayland does not answer on $_WL_DISPLAY: $(tail -n 5 "$_WL_DIR/logs/kwin.log")"; wl_session_stop; return 1; }
    _ns_activation_env || { wl_session_stop; return 1; }
    _ns_export
    _wl_log "KDE session up in $(($(_wl_now_ms) - t0)) ms: $_WL_DIR (user $_WL_USER, WAYLAND_DISPLAY=$_WL_WAYLAND, DISPLAY=$_WL_DISPLAY)"
}

_kd_input() { wl_run "$_WL_DIR/bin/kde_input" > /dev/null; }
kd_move() { printf 'abs %d %d\n' "$1" "$2" | _kd_input; }
kd_click() { printf 'abs %d %d\nwait 30\npress\nwait 30\nrelease\n' "$1" "$2" | _kd_input; }
kd_drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-8} i
    {
        printf 'abs %d %d\nwait 30\npress\nwait 30\n' "$x1" "$y1"
        for ((i = 1; i <= steps; i++)); do
            printf 'abs %d %d\nwait 16\n' $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))
        done
        echo release
    } | _kd_input
}
kd_keys() {
    local -a names codes
    local name i
    IFS=+ read -r -a names <<< "$1"
    for name in "${names[@]}"; do codes+=("$(_wl_keycode "$name")") || return 1; done
    {
        for i in "${codes[@]}"; do echo "keydown $i"; done
        echo "wait 20"
        for ((i = ${#codes[@]} - 1; i >= 0; i--)); do echo "keyup ${codes[i]}"; done
    } | _kd_input
}

# Runs a KWin script once and prints what it print()ed after its marker
# (KWin logs a script's print as "js: ..."); the script ends with a line
# printing "@@M@@ END".
kd_script() {
    local name=kd$RANDOM$RANDOM f id marker i
    f=$_WL_DIR/out/$name.js
    marker="@@$name@@"
    printf '%s\n' "$1" | sed "s/@@M@@/$marker/g" > "$f"
    chmod 644 "$f"
    id=$(wl_run gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.loadScript "$f" "$name" | sed -n 's/^(\(-\{0,1\}[0-9]*\),)$/\1/p')
    [[ -n $id && $id -ge 0 ]] || { _wl_log "loadScript failed"; return 1; }
    wl_run gdbus call --session --dest org.kde.KWin --object-path "/Scripting/Script$id" \
        --method org.kde.kwin.Script.run > /dev/null 2>&1 ||
        wl_run gdbus call --session --dest org.kde.KWin --object-path "/$id" --method org.kde.kwin.Script.run > /dev/null
    for i in $(seq 100); do grep -q "$marker END" "$_WL_DIR/logs/kwin.log" && break; sleep 0.02; done
    wl_run gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.unloadScript "$name" > /dev/null 2>&1
    rm -f "$f"
    grep -a "$marker " "$_WL_DIR/logs/kwin.log" | grep -v "$marker END" | sed "s/.*$marker //; s/\"\$//"
}
kd_windows() {
    kd_script 'const cs = workspace.clientList();
for (let i = 0; i < cs.length; i++) { const c = cs[i], g = c.frameGeometry;
  print("@@M@@ " + c.screen + " class=" + c.resourceClass + " pid=" + c.pid + " rect=" + g.x + "," + g.y + " " + g.width + "x" + g.height +
    " fullscreen=" + c.fullScreen + " focused=" + (workspace.activeClient == c) + " minimized=" + c.minimized + " title=" + c.caption); }
print("@@M@@ END");'
}
kd_outputs() {
    kd_script 'for (let i = 0; i < workspace.numScreens; i++) { const g = workspace.clientArea(KWin.ScreenArea, i, 0);
  print("@@M@@ " + i + " " + g.x + " " + g.y + " " + g.width + " " + g.height); }
print("@@M@@ END");'
}
kd_x11_visible() { wl_run xdotool search --onlyvisible --name "$1" 2> /dev/null; }

kd_activate() {
    kd_script "const cs = workspace.clientList();
for (let i = 0; i < cs.length; i++) if (cs[i].caption == '$1') workspace.activeClient = cs[i];
print('@@M@@ END');" > /dev/null
}

kd_screenshot() {
    wl_run "$_WL_DIR/bin/kit-python" "$_WL_DIR/bin/kwin_shot.py" "$_WL_DIR/out/kwin-shot.png" > /dev/null &&
        mv "$_WL_DIR/out/kwin-shot.png" "$1"
}

kd_clipboard() { wl_run timeout 5 wl-paste --no-newline 2> /dev/null; }

_kd_has_title() { kd_windows | grep -q "title=$1\$"; }
kd_show_text() {
    local file=$1 output=${2:-0} px=${3:-16} id
    id=kdtext$RANDOM
    _ns_text_window "$id" "$file" "$px" || return 1
    _wl_wait_for _kd_has_title "$id" || { _wl_log "no text window $id"; return 1; }
    _kd_place() {
        kd_script "const cs = workspace.clientList();
for (let i = 0; i < cs.length; i++) { const c = cs[i]; if (c.caption != '$id') continue;
  workspace.sendClientToScreen(c, $output); const a = workspace.clientArea(KWin.ScreenArea, $output, 0);
  c.frameGeometry = {x: a.x + 40, y: a.y + 60, width: 900, height: 200}; }
print('@@M@@ END');" > /dev/null
    }
    _kd_placed() {
        local x
        x=$(kd_outputs | awk -v o="$output" '$1 == o { print $2 + 40 "," $3 + 60 }')
        kd_windows | grep -q "rect=$x 900x200 .*title=$id\$"
    }
    # Asked again until the window is where it was asked to be.
    _kd_placed_or_again() { _kd_placed && return 0; _kd_place; return 1; }
    _kd_place
    _wl_wait_for _kd_placed_or_again || { _wl_log "text window $id not placed"; return 1; }
    echo "$id"
}

# A KWin script that stays loaded and logs, with Date.now(), every window
# that appears, goes or takes the focus: "@@W@@ MS added|removed|activated SCREEN TITLE".
kd_watch_start() {
    local f=$_WL_DIR/out/kd-watch.js id
    cat > "$f" << 'JS'
function line(what, c) { if (c) print("@@W@@ " + Date.now() + " " + what + " " + c.screen + " " + c.caption); }
workspace.clientAdded.connect(c => line("added", c));
workspace.clientRemoved.connect(c => line("removed", c));
workspace.clientActivated.connect(c => line("activated", c));
if (workspace.unmanagedAdded) workspace.unmanagedAdded.connect(c => line("added", c));
print("@@W@@ " + Date.now() + " watching");
JS
    chmod 644 "$f"
    id=$(wl_run gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.loadScript "$f" kd-watch | sed -n 's/^(\(-\{0,1\}[0-9]*\),)$/\1/p')
    wl_run gdbus call --session --dest org.kde.KWin --object-path "/Scripting/Script$id" \
        --method org.kde.kwin.Script.run > /dev/null 2>&1 ||
        wl_run gdbus call --session --dest org.kde.KWin --object-path "/$id" --method org.kde.kwin.Script.run > /dev/null
    _wl_wait_for grep -q '@@W@@ [0-9]* watching' "$_WL_DIR/logs/kwin.log"
}
kd_events_since() { grep -a '@@W@@ ' "$_WL_DIR/logs/kwin.log" | sed 's/.*@@W@@ //; s/"$//' | awk -v t="$1" '$1 >= t'; }
kd_overlay_ms() {
    kd_events_since "$1" | awk -v t="$1" -v n="$3" -v title="$2" '
        $2 == "added" { s = $3; line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", line)
            if (line == title && !(s in seen)) { seen[s] = 1; k++; if (k == n) { print $1 - t; found = 1; exit } } }
        END { if (!found) print "none" }'
}
