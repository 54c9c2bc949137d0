# shellcheck shell=bash
# session.sh: a private, headless Wayland desktop for tests.
#
#   . session.sh
#   wl_session_start [OUTPUTS] [SCALE]   # sway, Xwayland (lazy), D-Bus, PipeWire, portals
#                                        # (WL_BUS_CONFIG: the bus's configuration file)
#   wl_show_text FILE [OUTPUT] [PT]      # foot, black on white, returns once it shows at full size
#   wl_pixel X Y                         # "rrggbb" of one pixel (layout coordinates)
#   wl_drag X1 Y1 X2 Y2 [STEPS]          # left-button drag, layout (logical) coordinates
#   wl_click X Y                         # left click
#   wl_keys COMBO                        # e.g. wl_keys ctrl+shift+s (a whole US keymap)
#   wl_key WTYPE-ARGS...                 # wtype, e.g. wl_key 'some text' or wl_key -k Escape
#   wl_bind KEYS COMMAND...              # sway bindsym KEYS exec COMMAND
#   wl_screenshot OUT.png [OUTPUT]       # grim: what the compositor shows
#   wl_spawn LOG CMD...                  # start CMD in the session (tracked, stopped by wl_session_stop)
#   wl_run CMD...                        # run CMD in the session, in the foreground
#   wl_outputs / wl_windows / wl_wait_window PATTERN [SECONDS]
#   wl_session_stop                      # also runs on EXIT: stops everything it started
#   wl_session_reap                      # (run by start) stops sessions whose shell was SIGKILLed
#
# OUTPUTS (default 1) headless outputs are laid out left to right, each
# WL_MODES[i] device pixels (default 1280x720, then 1200x900, then 1280x720);
# SCALE (default 1) is the scale of the last output. sway refuses to run as
# root, so as root the whole session (compositor, bus, portals, spawned
# programs) runs as WL_USER (default nobody), the way a desktop runs as one
# user; run as another user it runs as that user. Needs bash, sway, swaymsg,
# grim, foot, wtype, jq, dbus-daemon, gdbus, pipewire, xdg-desktop-portal(-wlr),
# gcc and libwayland-dev (the pointer and keyboard helper).
# After start the session's environment is exported (WAYLAND_DISPLAY,
# XDG_RUNTIME_DIR, SWAYSOCK, DISPLAY, DBUS_SESSION_BUS_ADDRESS), and
# WL_SESSION_DIR holds logs/ and out/ (writable by the session user). Run the
# programs under test with wl_run or wl_spawn: root reaches the Wayland socket
# but neither the session bus nor Xwayland, which admit the session user only.
# Headless sway draws the pointer into every capture (wl_move it away).
# xdg-desktop-portal-wlr 0.7 writes every screenshot to /tmp/out.png, so two
# sessions must not take portal screenshots at the same time.

WL_TIMEOUT=${WL_TIMEOUT:-10}

_wl_log() { printf 'wl: %s\n' "$*" >&2; }

_wl_now_ms() { date +%s%3N; }

# Polls "$@" every 20 ms until it succeeds or WL_TIMEOUT seconds pass.
_wl_wait_for() {
    local deadline=$(($(_wl_now_ms) + ${_WL_WAIT_S:-$WL_TIMEOUT} * 1000))
    until "$@" > /dev/null 2>&1; do
        (($(_wl_now_ms) > deadline)) && return 1
        sleep 0.02
    done
}

_wl_env() {
    printf '%s\n' \
        "HOME=$_WL_DIR/home" "USER=$_WL_USER" "LOGNAME=$_WL_USER" "PATH=$_WL_PATH" \
        "XDG_RUNTIME_DIR=$_WL_RT" "XDG_CONFIG_HOME=$_WL_DIR/home/.config" \
        "XDG_CURRENT_DESKTOP=${WL_DESKTOP:-sway}" "XDG_SESSION_TYPE=wayland" "XDG_SESSION_DESKTOP=sway" \
        "DBUS_SESSION_BUS_ADDRESS=unix:path=$_WL_RT/bus" \
        "NO_AT_BRIDGE=1" "GTK_A11Y=none" \
        "WLR_BACKENDS=headless" "WLR_LIBINPUT_NO_DEVICES=1" "WLR_RENDERER=pixman"
    [[ -n ${_WL_WAYLAND:-} ]] && printf '%s\n' "WAYLAND_DISPLAY=$_WL_WAYLAND"
    [[ -n ${_WL_SWAYSOCK:-} ]] && printf '%s\n' "SWAYSOCK=$_WL_SWAYSOCK"
    [[ -n ${_WL_DISPLAY:-} ]] && printf '%s\n' "DISPLAY=$_WL_DISPLAY"
    return 0
}

# Runs "$@" as the session user with the session's environment.
wl_run() {
    local -a envs
    mapfile -t envs < <(_wl_env)
    if [[ -n $_WL_SETPRIV ]]; then
        setpriv --reuid="$_WL_UID" --regid="$_WL_GID" --clear-groups -- \
            env -u DISPLAY -u WAYLAND_DISPLAY "${envs[@]}" "$@"
    else
        env -u DISPLAY -u WAYLAND_DISPLAY "${envs[@]}" "$@"
    fi
}

# Starts "$@" in a session of its own, logging to LOG; its session id is
# recorded so wl_session_stop ends it and everything it started.
wl_spawn() {
    local log=$1
    shift
    local idf=$_WL_DIR/out/.sid.$RANDOM$RANDOM
    # setsid makes sh the leader of a new session; it records its pid (the
    # session id) and becomes the program.
    # shellcheck disable=SC2016
    wl_run setsid sh -c 'echo $$ > "$0.tmp" && mv "$0.tmp" "$0" && exec "$@"' "$idf" "$@" >> "$log" 2>&1 < /dev/null &
    _WL_WAIT_S=5 _wl_wait_for test -s "$idf" || { _wl_log "could not start $1"; return 1; }
    _WL_LAST_PID=$(cat "$idf")
    rm -f "$idf"
    echo "$_WL_LAST_PID" >> "$_WL_DIR/sids"
}

# Ends the session (in the sense of setsid) that wl_spawn started as SID.
_wl_kill_sid() {
    local pids
    pids=$(ps -eo pid=,sid=,stat= | awk -v s="$1" '$2 == s && $3 !~ /^Z/ { print $1 }')
    # shellcheck disable=SC2086
    [[ -n $pids ]] && kill $pids 2> /dev/null
    return 0
}

_wl_swaymsg() { wl_run swaymsg "$@"; }

# "X Y W H" of the union of all outputs (logical pixels).
_wl_layout_box() {
    _wl_swaymsg -t get_outputs -r | jq -r '
        [.[] | select(.active) | .rect] |
        (map(.x) | min) as $x | (map(.y) | min) as $y |
        "\($x) \($y) \((map(.x + .width) | max) - $x) \((map(.y + .height) | max) - $y)"'
}

wl_outputs() {
    _wl_swaymsg -t get_outputs -r | jq -r '.[] |
        "\(.name) logical=\(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height) scale=\(.scale) mode=\(.current_mode.width)x\(.current_mode.height)"'
}

wl_windows() {
    _wl_swaymsg -t get_tree -r | jq -r '
        recurse(.nodes[]?, .floating_nodes[]?) | select(.type == "output") as $o |
        $o | recurse(.nodes[]?, .floating_nodes[]?) |
        select((.type == "con" or .type == "floating_con") and .pid != null) |
        "\($o.name) \(.type) app_id=\(.app_id // .window_properties.class // "-") title=\(.name) rect=\(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height) fullscreen=\(.fullscreen_mode) focused=\(.focused) shell=\(.shell)"'
}

_wl_has_window() { wl_windows | grep -q -- "$1"; }

# Waits until a window whose wl_windows line matches PATTERN exists.
wl_wait_window() {
    _WL_WAIT_S=${2:-$WL_TIMEOUT} _wl_wait_for _wl_has_window "$1" || {
        _wl_log "no window matching '$1'"
        return 1
    }
}

_wl_outputs_ready() {
    [[ $(_wl_swaymsg -t get_outputs -r | jq '[.[] | select(.active)] | length') == "$1" ]]
}

_wl_seat_ready() {
    [[ $(_wl_swaymsg -t get_seats -r | jq '.[0].capabilities') == 3 ]]
}

_wl_input_source() {
    cat << 'EOF'
/* wlinput: a virtual pointer (zwlr_virtual_pointer_v1) or a virtual keyboard
 * (zwp_virtual_keyboard_v1, with a full XKB keymap) on a wlroots compositor.
 *   wlinput pointer [--hold]          commands: abs X Y W H | move DX DY |
 *                                     press [CODE] | release [CODE] | wait MS
 *   wlinput keyboard KEYMAP [--hold]  commands: press CODE | release CODE | wait MS
 * CODEs are Linux evdev codes. Each command on stdin is answered "ok" after a
 * round trip; --hold keeps the device until killed once stdin ends. The
 * interface tables are written out: Debian 12 ships neither protocol's XML. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

extern const struct wl_interface wl_seat_interface, wl_output_interface;
static const struct wl_interface vp_interface, vk_interface;
static const struct wl_interface *vp_create[] = {&wl_seat_interface, &vp_interface};
static const struct wl_interface *vp_create_out[] = {&wl_seat_interface, &wl_output_interface, &vp_interface};
static const struct wl_interface *vk_create[] = {&wl_seat_interface, &vk_interface};
static const struct wl_interface *none[] = {NULL, NULL, NULL, NULL, NULL};
static const struct wl_message vp_manager_requests[] = {
    {"create_virtual_pointer", "?on", vp_create}, {"destroy", "", none},
    {"create_virtual_pointer_with_output", "2?o?on", vp_create_out}};
static const struct wl_interface vp_manager_interface = {"zwlr_virtual_pointer_manager_v1", 2, 3, vp_manager_requests, 0, NULL};
static const struct wl_message vp_requests[] = {
    {"motion", "uff", none}, {"motion_absolute", "uuuuu", none}, {"button", "uuu", none},
    {"axis", "uuf", none}, {"frame", "", none}, {"axis_source", "u", none},
    {"axis_stop", "uu", none}, {"axis_discrete", "uufi", none}, {"destroy", "", none}};
static const struct wl_interface vp_interface = {"zwlr_virtual_pointer_v1", 2, 9, vp_requests, 0, NULL};
static const struct wl_message vk_manager_requests[] = {{"create_virtual_keyboard", "on", vk_create}};
static const struct wl_interface vk_manager_interface = {"zwp_virtual_keyboard_manager_v1", 1, 1, vk_manager_requests, 0, NULL};
static const struct wl_message vk_requests[] = {
    {"keymap", "uhu", none}, {"key", "uuu", none}, {"modifiers", "uuuu", none}, {"destroy", "", none}};
static const struct wl_interface vk_interface = {"zwp_virtual_keyboard_v1", 1, 4, vk_requests, 0, NULL};
enum { VP_MOTION, VP_MOTION_ABSOLUTE, VP_BUTTON, VP_FRAME = 4, VP_DESTROY = 8 };
enum { VK_KEYMAP, VK_KEY, VK_MODIFIERS, VK_DESTROY };

static struct wl_seat *seat;
static struct wl_proxy *vp_manager, *vk_manager;
static void global(void *d, struct wl_registry *r, uint32_t name, const char *iface, uint32_t v) {
    (void)d; (void)v;
    if (!strcmp(iface, "wl_seat") && !seat) seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
    else if (!strcmp(iface, vp_manager_interface.name)) vp_manager = wl_registry_bind(r, name, &vp_manager_interface, 1);
    else if (!strcmp(iface, vk_manager_interface.name)) vk_manager = wl_registry_bind(r, name, &vk_manager_interface, 1);
}
static void global_remove(void *d, struct wl_registry *r, uint32_t n) { (void)d; (void)r; (void)n; }
static const struct wl_registry_listener listener = {global, global_remove};
static uint32_t now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000); }
static volatile sig_atomic_t stop;
static void on_signal(int s) { (void)s; stop = 1; }

/* The XKB modifier bit a key sets in the usual pc keymaps (wlroots takes a
 * virtual keyboard's modifiers from the client, not from its keys). */
static uint32_t modifier_of(int code) {
    switch (code) {
    case 42: case 54: return 1;    /* Shift */
    case 29: case 97: return 4;    /* Control */
    case 56: case 100: return 8;   /* Mod1: Alt */
    case 125: case 126: return 64; /* Mod4: Super */
    default: return 0;
    }
}

int main(int argc, char **argv) {
    const int keyboard = argc > 1 && !strcmp(argv[1], "keyboard");
    if (argc < 2 || (!keyboard && strcmp(argv[1], "pointer")) || (keyboard && argc < 3)) {
        fprintf(stderr, "usage: wlinput pointer [--hold] | wlinput keyboard KEYMAP [--hold]\n");
        return 2;
    }
    const int hold = !strcmp(argv[argc - 1], "--hold");
    struct wl_display *dpy = wl_display_connect(NULL);
    if (!dpy) { fprintf(stderr, "wlinput: no Wayland display\n"); return 1; }
    wl_registry_add_listener(wl_display_get_registry(dpy), &listener, NULL);
    wl_display_roundtrip(dpy);
    if (!seat || !(keyboard ? vk_manager : vp_manager)) {
        fprintf(stderr, "wlinput: the compositor lacks wl_seat or the virtual %s manager\n", argv[1]);
        return 1;
    }
    struct wl_proxy *dev;
    if (keyboard) {
        FILE *f = fopen(argv[2], "rb");
        if (!f) { perror(argv[2]); return 1; }
        fseek(f, 0, SEEK_END);
        long size = ftell(f);
        rewind(f);
        int fd = memfd_create("keymap", MFD_CLOEXEC);
        char *map = NULL;
        if (fd < 0 || ftruncate(fd, size + 1) < 0 ||
            (map = mmap(NULL, (size_t)size + 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED ||
            fread(map, 1, (size_t)size, f) != (size_t)size) {
            fprintf(stderr, "wlinput: cannot load the keymap\n");
            return 1;
        }
        map[size] = 0;
        fclose(f);
        dev = wl_proxy_marshal_constructor(vk_manager, 0, &vk_interface, seat, NULL);
        wl_proxy_marshal(dev, VK_KEYMAP, 1u /* XKB_V1 */, fd, (uint32_t)size + 1);
        close(fd);
    } else {
        dev = wl_proxy_marshal_constructor(vp_manager, 0, &vp_interface, seat, NULL);
    }
    if (wl_display_roundtrip(dpy) < 0) { fprintf(stderr, "wlinput: protocol error\n"); return 1; }
    printf("ready\n"); fflush(stdout);
    signal(SIGTERM, on_signal); signal(SIGINT, on_signal);
    uint32_t mods = 0;
    char line[256];
    while (!stop && fgets(line, sizeof line, stdin)) {
        int x, y, w, h, code = 272, ms; double dx, dy;
        if (sscanf(line, "wait %d", &ms) == 1) {
            usleep((useconds_t)ms * 1000);
        } else if (keyboard && (sscanf(line, "press %d", &code) == 1 || sscanf(line, "release %d", &code) == 1)) {
            const int down = line[0] == 'p';
            wl_proxy_marshal(dev, VK_KEY, now(), (uint32_t)code, down ? 1u : 0u);
            const uint32_t bit = modifier_of(code);
            if (bit) {
                mods = down ? (mods | bit) : (mods & ~bit);
                wl_proxy_marshal(dev, VK_MODIFIERS, mods, 0u, 0u, 0u);
            }
        } else if (!keyboard && sscanf(line, "abs %d %d %d %d", &x, &y, &w, &h) == 4) {
            wl_proxy_marshal(dev, VP_MOTION_ABSOLUTE, now(), (uint32_t)x, (uint32_t)y, (uint32_t)w, (uint32_t)h);
            wl_proxy_marshal(dev, VP_FRAME);
        } else if (!keyboard && sscanf(line, "move %lf %lf", &dx, &dy) == 2) {
            wl_proxy_marshal(dev, VP_MOTION, now(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
            wl_proxy_marshal(dev, VP_FRAME);
        } else if (!keyboard && (!strncmp(line, "press", 5) || !strncmp(line, "release", 7))) {
            const int down = line[0] == 'p';
            sscanf(line + (down ? 5 : 7), "%d", &code);
            wl_proxy_marshal(dev, VP_BUTTON, now(), (uint32_t)code, down ? 1u : 0u);
            wl_proxy_marshal(dev, VP_FRAME);
        } else {
            fprintf(stderr, "wlinput: bad command: %s", line);
            return 2;
        }
        if (wl_display_roundtrip(dpy) < 0) { fprintf(stderr, "wlinput: connection lost\n"); return 1; }
        printf("ok\n"); fflush(stdout);
    }
    while (hold && !stop && wl_display_dispatch(dpy) >= 0) {}
    wl_proxy_marshal(dev, keyboard ? VK_DESTROY : VP_DESTROY);
    wl_proxy_destroy(dev);
    wl_display_roundtrip(dpy);
    wl_display_disconnect(dpy);
    return 0;
}
EOF
}

_wl_require() {
    local missing=() tool
    for tool in sway swaymsg grim foot wtype jq dbus-daemon gdbus pipewire gcc setsid setpriv xkbcomp; do
        command -v "$tool" > /dev/null || missing+=("$tool")
    done
    [[ -x /usr/libexec/xdg-desktop-portal && -x /usr/libexec/xdg-desktop-portal-wlr ]] ||
        missing+=(xdg-desktop-portal-wlr)
    pkg-config --exists wayland-client 2> /dev/null || missing+=(libwayland-dev)
    if ((${#missing[@]})); then
        _wl_log "missing: ${missing[*]} (Debian: apt-get install sway grim foot wtype jq dbus-bin" \
            "libglib2.0-bin pipewire xdg-desktop-portal-wlr gcc libwayland-dev x11-xkb-utils xwayland)"
        return 1
    fi
}

# The session's user, its folder (logs/, out/, bin/, home/, the runtime
# directory) and the EXIT trap that stops it; shared with the namespaced kits.
_wl_prepare() {
    _WL_SETPRIV=
    if ((EUID == 0)); then
        _WL_USER=${WL_USER:-nobody}
        _WL_UID=$(id -u "$_WL_USER") && _WL_GID=$(id -g "$_WL_USER") || return 1
        _WL_SETPRIV=1
    else
        _WL_USER=$(id -un)
        _WL_UID=$EUID
        _WL_GID=$(id -g)
    fi
    # The caller's PATH less what the session user cannot search (/root/...).
    _WL_PATH=$PATH
    if [[ -n $_WL_SETPRIV ]]; then
        # shellcheck disable=SC2016
        _WL_PATH=$(setpriv --reuid="$_WL_UID" --regid="$_WL_GID" --clear-groups -- sh -c \
            'IFS=:; p=; for d in $1; do [ -x "$d" ] && p="${p:+$p:}$d"; done; echo "$p"' sh "$PATH")
    fi
    _WL_DIR=$(mktemp -d "${WL_BASE:-${TMPDIR:-/tmp}}/wl-session.XXXXXX") || return 1
    chmod 755 "$_WL_DIR"
    _WL_RT=$_WL_DIR/rt
    mkdir -p "$_WL_RT" "$_WL_DIR/home/.config" "$_WL_DIR/logs" "$_WL_DIR/out" "$_WL_DIR/bin"
    chmod 700 "$_WL_RT"
    : > "$_WL_DIR/sids"
    echo "$BASHPID" > "$_WL_DIR/owner"
    touch "$_WL_DIR/started"
    WL_SESSION_DIR=$_WL_DIR
    export WL_SESSION_DIR

    # Stop on exit, after whatever EXIT trap the caller had.
    local previous
    previous=$(trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//")
    # shellcheck disable=SC2064
    trap "${previous:+$previous; }wl_session_stop" EXIT
}

wl_session_start() {
    local outputs=${1:-1} scale=${2:-1}
    if [[ -n ${_WL_DIR:-} ]]; then
        _wl_log "a session is already running in $_WL_DIR"
        return 1
    fi
    _wl_require || return 1
    wl_session_reap
    local t0
    t0=$(_wl_now_ms)

    _wl_prepare || return 1
    [[ -n $_WL_SETPRIV ]] && chown -R "$_WL_UID:$_WL_GID" "$_WL_RT" "$_WL_DIR/home" "$_WL_DIR/logs" "$_WL_DIR/out"

    _wl_input_source > "$_WL_DIR/bin/wlinput.c"
    # shellcheck disable=SC2046
    gcc -O2 -o "$_WL_DIR/bin/wlinput" "$_WL_DIR/bin/wlinput.c" $(pkg-config --cflags --libs wayland-client) ||
        { wl_session_stop; return 1; }
    # A whole US keymap for the virtual keyboard, so that X11 clients and
    # Qt see ordinary keycodes (wtype uploads a keymap of just its own keys).
    printf '%s\n' 'xkb_keymap {' '  xkb_keycodes { include "evdev+aliases(qwerty)" };' \
        '  xkb_types { include "complete" };' '  xkb_compat { include "complete" };' \
        '  xkb_symbols { include "pc+us+inet(evdev)" };' '};' > "$_WL_DIR/bin/keymap.in.xkb"
    xkbcomp -w 0 -xkb "$_WL_DIR/bin/keymap.in.xkb" "$_WL_DIR/bin/keymap.xkb" ||
        { _wl_log "xkbcomp failed"; wl_session_stop; return 1; }
    chmod 644 "$_WL_DIR/bin/keymap.xkb"

    # The compositor: outputs side by side, each configured before it exists.
    local -a modes
    read -r -a modes <<< "${WL_MODES:-1280x720 1200x900 1280x720 1280x720}"
    local i x=0 w h s conf=$_WL_DIR/sway.conf
    {
        echo "xwayland enable"
        echo "default_border none"
        echo "default_floating_border none"
        echo "focus_follows_mouse yes"
        for ((i = 1; i <= outputs; i++)); do
            s=1
            ((i == outputs)) && s=$scale
            w=${modes[i - 1]%x*}
            h=${modes[i - 1]#*x}
            echo "output HEADLESS-$i mode ${w}x$h position $x 0 scale $s"
            x=$(awk -v w="$w" -v s="$s" -v x="$x" 'BEGIN { printf "%d", x + w / s }')
        done
    } > "$conf"
    _WL_WAYLAND=
    wl_spawn "$_WL_DIR/logs/sway.log" sway -c "$conf" || { wl_session_stop; return 1; }
    _WL_SWAY_PID=$_WL_LAST_PID
    _wl_find_sockets() {
        local sock
        sock=$(find "$_WL_RT" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
        [[ -n $sock && -S $_WL_RT/wayland-1 ]] && _WL_SWAYSOCK=$sock
    }
    _wl_wait_for _wl_find_sockets || { _wl_log "sway did not start: $(tail -n 5 "$_WL_DIR/logs/sway.log")"; wl_session_stop; return 1; }
    _WL_WAYLAND=wayland-1
    _wl_wait_for _wl_swaymsg -t get_version || { wl_session_stop; return 1; }
    for ((i = 2; i <= outputs; i++)); do
        _wl_swaymsg create_output > /dev/null
    done
    _wl_wait_for _wl_outputs_ready "$outputs" || { _wl_log "outputs did not appear"; wl_session_stop; return 1; }

    # Xwayland's display, as sway hands it to its children (Xwayland itself
    # starts on the first X client).
    _wl_swaymsg exec "echo \"\$DISPLAY\" > $_WL_DIR/out/.display" > /dev/null
    _wl_wait_for test -s "$_WL_DIR/out/.display" && _WL_DISPLAY=$(cat "$_WL_DIR/out/.display")
    rm -f "$_WL_DIR/out/.display"

    # The session bus (its activated portals inherit this environment), PipeWire
    # (xdg-desktop-portal-wlr exits without it), and the input devices a
    # headless seat lacks: a virtual pointer and a virtual keyboard.
    # WL_BUS_CONFIG: a bus configuration of the caller's instead of the
    # standard session one (e.g. one that activates no portal).
    local bus_config=--session
    [[ -n ${WL_BUS_CONFIG:-} ]] && bus_config=--config-file=$WL_BUS_CONFIG
    wl_spawn "$_WL_DIR/logs/dbus.log" dbus-daemon "$bus_config" --nofork --nopidfile --address="unix:path=$_WL_RT/bus"
    _wl_wait_for wl_run gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId || { _wl_log "no session bus"; wl_session_stop; return 1; }
    wl_spawn "$_WL_DIR/logs/pipewire.log" pipewire
    wl_spawn "$_WL_DIR/logs/pointer.log" "$_WL_DIR/bin/wlinput" pointer --hold
    wl_spawn "$_WL_DIR/logs/keyboard.log" "$_WL_DIR/bin/wlinput" keyboard "$_WL_DIR/bin/keymap.xkb" --hold
    _wl_wait_for test -S "$_WL_RT/pipewire-0" || { _wl_log "PipeWire did not start"; wl_session_stop; return 1; }
    _wl_wait_for _wl_seat_ready || { _wl_log "seat has no pointer and keyboard"; wl_session_stop; return 1; }

    export XDG_RUNTIME_DIR=$_WL_RT WAYLAND_DISPLAY=wayland-1 SWAYSOCK=$_WL_SWAYSOCK
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$_WL_RT/bus XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
    [[ -n ${_WL_DISPLAY:-} ]] && export DISPLAY=$_WL_DISPLAY
    _wl_log "session up in $(($(_wl_now_ms) - t0)) ms: $_WL_DIR (user $_WL_USER, WAYLAND_DISPLAY=wayland-1, DISPLAY=${_WL_DISPLAY:-none})"
}

# Stops the sessions left by shells that died without their EXIT trap
# (SIGKILL): each session directory names its owner's pid.
wl_session_reap() {
    local dir owner
    for dir in "${WL_BASE:-${TMPDIR:-/tmp}}"/wl-session.*; do
        [[ -f $dir/owner && -f $dir/sids ]] || continue
        owner=$(cat "$dir/owner")
        [[ -n $owner ]] && kill -0 "$owner" 2> /dev/null && continue
        _wl_log "reaping $dir, left by pid $owner"
        (_WL_DIR=$dir _WL_UID=$(stat -c %u "$dir/rt") WL_KEEP='' wl_session_stop)
    done
}

# Ends every process of every recorded session id, then removes the session.
wl_session_stop() {
    [[ -n ${_WL_DIR:-} && -d $_WL_DIR ]] || return 0
    local t0 sids pids round
    t0=$(_wl_now_ms)
    sids=$(tr '\n' ' ' < "$_WL_DIR/sids" 2> /dev/null)
    _wl_session_pids() {
        [[ -n $sids ]] || return 0
        local pid
        # Zombies are dead already; init reaps those it inherited. A process
        # counts only if it carries this session's XDG_RUNTIME_DIR, so a
        # session id reused since is left alone.
        for pid in $(ps -eo pid=,sid=,stat= | awk -v list="$sids" '
            BEGIN { n = split(list, a, " "); for (i = 1; i <= n; i++) s[a[i]] = 1 }
            ($2 in s) && $3 !~ /^Z/ { print $1 }'); do
            tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null | grep -qxF "XDG_RUNTIME_DIR=$_WL_DIR/rt" && echo "$pid"
        done
    }
    for round in TERM TERM TERM TERM TERM TERM TERM TERM TERM TERM KILL; do
        pids=$(_wl_session_pids)
        [[ -z $pids ]] && break
        # shellcheck disable=SC2086
        kill -s "$round" $pids 2> /dev/null
        sleep 0.2
    done
    pids=$(_wl_session_pids)
    [[ -n $pids ]] && _wl_log "still running after SIGKILL: $pids"
    # The document portal's FUSE mount goes with it (auto_unmount), normally.
    local m
    for m in $(awk -v d="$_WL_DIR" 'index($2, d) == 1 { print $2 }' /proc/mounts); do
        fusermount3 -u -z "$m" 2> /dev/null || umount -l "$m" 2> /dev/null
    done
    # xdg-desktop-portal-wlr 0.7 always writes its screenshot to /tmp/out.png.
    if [[ -f /tmp/out.png && /tmp/out.png -nt $_WL_DIR/started && $(stat -c %u /tmp/out.png) == "$_WL_UID" ]]; then
        rm -f /tmp/out.png
    fi
    if [[ -n ${WL_KEEP:-} ]]; then
        _wl_log "kept $_WL_DIR"
    else
        rm -rf "$_WL_DIR"
    fi
    _wl_log "session stopped in $(($(_wl_now_ms) - t0)) ms"
    unset _WL_DIR _WL_RT _WL_SWAYSOCK _WL_DISPLAY _WL_WAYLAND WL_SESSION_DIR _WL_NS_PID _WL_XAUTH _GN_MEDIA_KEYS _GN_LOGICAL _GN_STAGE
    unset XDG_RUNTIME_DIR WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS DISPLAY
}

# The colour of the pixel at X,Y (layout coordinates) as "rrggbb".
wl_pixel() {
    wl_run grim -t ppm -s 1 -g "$1,$2 1x1" - 2> /dev/null | tail -c 3 | od -An -tx1 | tr -d ' \n'
}

# foot showing FILE, black on white, on OUTPUT (default: the focused one) in
# PT-point type; prints the window's app id once the window shows at its full
# size (sway 1.7 maps it at foot's own size first, centred, then resizes it).
wl_show_text() {
    local file=$1 output=${2:-} pt=${3:-20}
    local id
    id=wltext$RANDOM$RANDOM
    [[ -r $file ]] || { _wl_log "cannot read $file"; return 1; }
    cp "$file" "$_WL_DIR/out/$id.txt" && chmod 644 "$_WL_DIR/out/$id.txt"
    [[ -n $output ]] && _wl_swaymsg focus output "$output" > /dev/null
    wl_spawn "$_WL_DIR/logs/$id.log" foot --app-id="$id" --font="monospace:size=$pt" \
        -o colors.background=ffffff -o colors.foreground=000000 --hold cat "$_WL_DIR/out/$id.txt"
    wl_wait_window "app_id=$id " || return 1
    _wl_corners_white() {
        local x y w h
        read -r x y w h < <(wl_windows | sed -n "s/.* app_id=$id .*rect=\([0-9]*\),\([0-9]*\) \([0-9]*\)x\([0-9]*\) .*/\1 \2 \3 \4/p")
        [[ -n $h ]] || return 1
        [[ $(wl_pixel $((x + 1)) $((y + 1))) == ffffff && $(wl_pixel $((x + w - 2)) $((y + 1))) == ffffff &&
            $(wl_pixel $((x + 1)) $((y + h - 2))) == ffffff && $(wl_pixel $((x + w - 2)) $((y + h - 2))) == ffffff ]]
    }
    _wl_wait_for _wl_corners_white || { _wl_log "foot window $id never filled its place"; return 1; }
    echo "$id"
}

# A left-button drag from X1,Y1 to X2,Y2 (layout coordinates, logical pixels).
wl_drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-8}
    local bx by bw bh i
    read -r bx by bw bh < <(_wl_layout_box)
    {
        echo "abs $((x1 - bx)) $((y1 - by)) $bw $bh"
        echo "wait 30"
        echo "press"
        echo "wait 30"
        for ((i = 1; i <= steps; i++)); do
            echo "abs $((x1 - bx + (x2 - x1) * i / steps)) $((y1 - by + (y2 - y1) * i / steps)) $bw $bh"
            echo "wait 16"
        done
        echo "release"
    } | wl_run "$_WL_DIR/bin/wlinput" pointer > /dev/null
}

wl_click() {
    local bx by bw bh
    read -r bx by bw bh < <(_wl_layout_box)
    printf 'abs %d %d %d %d\nwait 30\npress\nwait 30\nrelease\n' $(($1 - bx)) $(($2 - by)) "$bw" "$bh" |
        wl_run "$_WL_DIR/bin/wlinput" pointer > /dev/null
}

wl_move() {
    local bx by bw bh
    read -r bx by bw bh < <(_wl_layout_box)
    printf 'abs %d %d %d %d\n' $(($1 - bx)) $(($2 - by)) "$bw" "$bh" | wl_run "$_WL_DIR/bin/wlinput" pointer > /dev/null
}

wl_key() { wl_run wtype "$@"; }

# Evdev code of a key name (a-z, 0-9, f1-f12, and the names below).
_wl_keycode() {
    local k=${1,,} row i
    case $k in
    ctrl | control) echo 29 ;; shift) echo 42 ;; alt) echo 56 ;; super | logo | mod4) echo 125 ;;
    esc | escape) echo 1 ;; return | enter) echo 28 ;; tab) echo 15 ;; space) echo 57 ;;
    backspace) echo 14 ;; up) echo 103 ;; left) echo 105 ;; right) echo 106 ;; down) echo 108 ;;
    f1[0-2]) echo $((87 + ${k#f1})) ;; f10) echo 68 ;; f[1-9]) echo $((58 + ${k#f})) ;;
    0) echo 11 ;; [1-9]) echo $((1 + k)) ;;
    [a-z])
        for row in "16 qwertyuiop" "30 asdfghjkl" "44 zxcvbnm"; do
            i=$(expr index "${row#* }" "$k")
            ((i > 0)) && { echo $((${row%% *} + i - 1)); return 0; }
        done ;;
    *) _wl_log "unknown key $1"; return 1 ;;
    esac
}

# Presses a combination such as ctrl+shift+s (in order) and releases it (in
# reverse) on a keyboard with a whole US keymap.
wl_keys() {
    local -a codes names
    local name code i
    IFS=+ read -r -a names <<< "$1"
    for name in "${names[@]}"; do
        code=$(_wl_keycode "$name") || return 1
        codes+=("$code")
    done
    {
        for code in "${codes[@]}"; do echo "press $code"; done
        echo "wait 20"
        for ((i = ${#codes[@]} - 1; i >= 0; i--)); do echo "release ${codes[i]}"; done
    } | wl_run "$_WL_DIR/bin/wlinput" keyboard "$_WL_DIR/bin/keymap.xkb" > /dev/null
}

wl_bind() {
    local keys=$1
    shift
    _wl_swaymsg bindsym "$keys" exec "$*" > /dev/null
}

# grim writes to standard output, so OUT needs no permission of the session user.
wl_screenshot() {
    local out=$1 output=${2:-}
    if [[ -n $output ]]; then
        wl_run grim -o "$output" - > "$out"
    else
        wl_run grim - > "$out"
    fi
}
