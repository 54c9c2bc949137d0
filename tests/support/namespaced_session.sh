# shellcheck shell=bash
# namespaced_session.sh: what the GNOME Shell and KWin sessions share. Sourced
# by gnome_session.sh and kde_session.sh, never on its own.
#
# Both compositors pick their Xwayland display themselves (:0 upwards), so a
# session lives in private mount and network namespaces: a /tmp of its own
# (with its own /tmp/.X11-unix) and abstract sockets of its own, so its :0
# meets no other X server on the machine. The session folder is under
# /var/tmp (WL_BASE), which both sides see; programs under test must sit in a
# world-readable folder there too (not /tmp: the session's /tmp is its own).
# /run/systemd is hidden in there, so the shells take their dummy login
# manager; a system bus of the session's own answers what they look for.
# Runs as WL_USER (nobody) when started as root, like the sway kit.

: "${WL_BASE:=/var/tmp}"
export WL_BASE
[[ -v WL_EXTRA_ENV ]] || WL_EXTRA_ENV=()
_NS_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wayland_session.sh
. "$_NS_HERE/wayland_session.sh"

# The session's environment (in place of the sway kit's).
_wl_env() {
    printf '%s\n' \
        "HOME=$_WL_DIR/home" "USER=$_WL_USER" "LOGNAME=$_WL_USER" "PATH=$_WL_PATH" \
        "XDG_RUNTIME_DIR=$_WL_RT" "XDG_CONFIG_HOME=$_WL_DIR/home/.config" \
        "XDG_DATA_HOME=$_WL_DIR/home/.local/share" \
        "XDG_CURRENT_DESKTOP=$WL_DESKTOP" "XDG_SESSION_TYPE=wayland" "XDG_SESSION_DESKTOP=$WL_SESSION_DESKTOP" \
        "DBUS_SESSION_BUS_ADDRESS=unix:path=$_WL_RT/bus" "DBUS_SYSTEM_BUS_ADDRESS=unix:path=$_WL_RT/system_bus" \
        "GSETTINGS_BACKEND=keyfile" "NO_AT_BRIDGE=1" "GTK_A11Y=none"
    [[ -n ${_WL_WAYLAND:-} ]] && printf '%s\n' "WAYLAND_DISPLAY=$_WL_WAYLAND"
    [[ -n ${_WL_DISPLAY:-} ]] && printf '%s\n' "DISPLAY=$_WL_DISPLAY"
    [[ -n ${_WL_XAUTH:-} ]] && printf '%s\n' "XAUTHORITY=$_WL_XAUTH"
    [[ ${#WL_EXTRA_ENV[@]} -gt 0 ]] && printf '%s\n' "${WL_EXTRA_ENV[@]}"
    return 0
}

# Runs "$@" as the session user, inside the session's namespaces.
wl_run() {
    local -a envs ns=()
    mapfile -t envs < <(_wl_env)
    [[ -n ${_WL_NS_PID:-} ]] && ns=(nsenter -t "$_WL_NS_PID" -m -n --)
    if [[ -n $_WL_SETPRIV ]]; then
        "${ns[@]}" setpriv --reuid="$_WL_UID" --regid="$_WL_GID" --clear-groups -- \
            env -u DISPLAY -u WAYLAND_DISPLAY "${envs[@]}" "$@"
    else
        "${ns[@]}" env -u DISPLAY -u WAYLAND_DISPLAY "${envs[@]}" "$@"
    fi
}

# Folders, user and EXIT trap, as the sway kit's start does them.
_ns_prepare() {
    if [[ -n ${_WL_DIR:-} ]]; then _wl_log "a session is already running in $_WL_DIR"; return 1; fi
    wl_session_reap
    _wl_prepare || return 1
    mkdir -p "$_WL_DIR/home/.local/share"
}

_ns_own() {
    [[ -n $_WL_SETPRIV ]] && chown -R "$_WL_UID:$_WL_GID" "$_WL_RT" "$_WL_DIR/home" "$_WL_DIR/logs" "$_WL_DIR/out"
    return 0
}

# A root process holding the private namespaces; its session id is recorded,
# so wl_session_stop ends it with the rest.
_ns_namespace() {
    local sid=$_WL_DIR/out/.ns.sid
    # shellcheck disable=SC2016
    setsid unshare --mount --net --propagation private env XDG_RUNTIME_DIR="$_WL_RT" sh -c \
        'mount -t tmpfs -o mode=1777 tmpfs /tmp && mkdir -m 1777 /tmp/.X11-unix /tmp/.ICE-unix &&
         { ! [ -d /run/systemd ] || mount -t tmpfs -o mode=755 tmpfs /run/systemd; } &&
         echo $$ > "$0" && exec sleep infinity' "$sid" > /dev/null 2>&1 < /dev/null &
    _WL_WAIT_S=5 _wl_wait_for test -s "$sid" || { _wl_log "no namespace"; return 1; }
    _WL_NS_PID=$(cat "$sid")
    echo "$_WL_NS_PID" >> "$_WL_DIR/sids"
}

# The session bus, a system bus of the session's own, and PipeWire (the
# portals' screen casts need it; some back ends will not start without it).
_ns_buses() {
    local bus_config=--session
    [[ -n ${WL_BUS_CONFIG:-} ]] && bus_config=--config-file=$WL_BUS_CONFIG
    wl_spawn "$_WL_DIR/logs/dbus.log" dbus-daemon "$bus_config" --nofork --nopidfile --address="unix:path=$_WL_RT/bus"
    _wl_wait_for wl_run gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId || { _wl_log "no session bus"; return 1; }
    cat > "$_WL_DIR/system-bus.conf" << CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$_WL_RT/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*"/><allow own="*"/><allow eavesdrop="true"/></policy>
</busconfig>
CONF
    chmod 644 "$_WL_DIR/system-bus.conf"
    wl_spawn "$_WL_DIR/logs/system-bus.log" dbus-daemon --config-file="$_WL_DIR/system-bus.conf" --nofork --nopidfile
    _wl_wait_for test -S "$_WL_RT/system_bus" || { _wl_log "no system bus"; return 1; }
    wl_spawn "$_WL_DIR/logs/pipewire.log" pipewire
    _wl_wait_for test -S "$_WL_RT/pipewire-0" || { _wl_log "PipeWire did not start"; return 1; }
}

# What a desktop's session manager does: hands the displays to services the
# bus starts (the portals), which otherwise exit with "cannot open display".
_ns_activation_env() {
    local dict="{'WAYLAND_DISPLAY': '$_WL_WAYLAND'"
    [[ -n ${_WL_DISPLAY:-} ]] && dict+=", 'DISPLAY': '$_WL_DISPLAY'"
    [[ -n ${_WL_XAUTH:-} ]] && dict+=", 'XAUTHORITY': '$_WL_XAUTH'"
    wl_run gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.UpdateActivationEnvironment "$dict}" > /dev/null
}

# The session's environment for the caller, once it is up.
_ns_export() {
    export XDG_RUNTIME_DIR=$_WL_RT WAYLAND_DISPLAY=$_WL_WAYLAND XDG_SESSION_TYPE=wayland
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$_WL_RT/bus XDG_CURRENT_DESKTOP=$WL_DESKTOP
    [[ -n ${_WL_DISPLAY:-} ]] && export DISPLAY=$_WL_DISPLAY
    return 0
}

# A text file the session user may read, in the session's out/ folder.
_ns_public_copy() {
    cp "$1" "$_WL_DIR/out/$2" && chmod 644 "$_WL_DIR/out/$2" && echo "$_WL_DIR/out/$2"
}

# A plain GTK 3 window titled ID, showing FILE black on white at PX pixels.
_ns_text_window() {
    local id=$1 file=$2 px=$3 text
    text=$(_ns_public_copy "$file" "$id.txt") || return 1
    cp "$_NS_HERE/text_window.py" "$_WL_DIR/bin/text_window.py" && chmod 644 "$_WL_DIR/bin/text_window.py"
    wl_spawn "$_WL_DIR/logs/$id.log" env GDK_BACKEND=wayland /usr/bin/python3 "$_WL_DIR/bin/text_window.py" "$id" "$text" "$px"
}

_ns_require() {
    local missing=() tool
    for tool in "$@" dbus-daemon gdbus pipewire setpriv nsenter unshare python3; do
        command -v "$tool" > /dev/null || missing+=("$tool")
    done
    /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk; import PIL, numpy' 2> /dev/null ||
        missing+=(python3-gi gir1.2-gtk-3.0 python3-pil python3-numpy)
    if ((${#missing[@]})); then
        _wl_log "missing: ${missing[*]} (scripts/install-deps.sh test installs them)"
        return 1
    fi
}

# Is a region of DURING the dimmed frozen copy of BEFORE? (see screen_picture.py)
ns_dimmed() { /usr/bin/python3 "$_NS_HERE/screen_picture.py" dimmed "$@"; }
