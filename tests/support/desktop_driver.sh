# shellcheck shell=bash
# desktop_driver.sh: the app on a headless GNOME Shell or KWin session, driven
# the way a user drives it. Sourced by the desktop end-to-end tests.
#
#   desktop_require gnome|kde       # the tools, or skip (exit 77) / fail under TARNBECK_REQUIRE_TOOLS
#   app_copy APP SOURCE_DIR         # a world-readable copy of the app as installed: $work, $app
#   d_start MONITORS / d_keys / d_drag / d_click / d_move / d_windows / d_screenshot / d_clipboard
#   d_show_text FILE MONITOR PX     # prints the text window's title
#   d_window_rect PATTERN           # "X Y W H" of the first d_windows line matching PATTERN
#   app_start PLATFORM LOG [ARGS]   # the app, until its window shows
#   focused PATTERN / d_activate PATTERN   # the window of that d_windows line
#   main_window_shown / overlays_up / overlays_gone / app_count / app_gone / close_app
#   main_layout                     # its controls, found in a screenshot (screen_picture.py layout)
#   click_button N                  # 0 capture, 1 copy, 2 clear, 3 em dashes, 4 AI check
#   copy_until TEXT                 # clicks Copy until the clipboard holds TEXT; prints what it held
#   status_text_until WORD          # reads the status line until it has WORD; prints what it read
#   no_picture_left                 # no portal picture in the session's home
#   d_await_shortcut [KEYCODE MASK] # the desktop serves the command shortcut just made
#   d_take_key / d_free_key         # another command shortcut "other" holds Ctrl+Shift+S, or not

_DD_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

desktop_require() {
    DESKTOP=$1
    case $DESKTOP in
    gnome)
        require_tool gnome-shell
        [[ -x /usr/libexec/xdg-desktop-portal-gnome && -x /usr/libexec/gsd-media-keys ]] ||
            require_tool xdg-desktop-portal-gnome
        # shellcheck source=gnome_session.sh
        . "$_DD_HERE/gnome_session.sh"
        ;;
    kde)
        require_tool kwin_wayland
        compgen -G "/usr/lib/*/libexec/xdg-desktop-portal-kde" > /dev/null ||
            [[ -x /usr/libexec/xdg-desktop-portal-kde ]] || require_tool xdg-desktop-portal-kde
        require_tool xdotool
        require_tool wl-paste
        # shellcheck source=kde_session.sh
        . "$_DD_HERE/kde_session.sh"
        ;;
    *)
        echo "unknown desktop $DESKTOP" >&2
        exit 2
        ;;
    esac
    local tool
    for tool in dbus-daemon gdbus pipewire gcc setpriv nsenter unshare gsettings; do
        require_tool "$tool"
    done
    /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk; import PIL, numpy' 2> /dev/null ||
        require_tool python3-gtk-pil-numpy
}

# The session user cannot enter a private home, nor see the caller's /tmp
# from inside the session's namespaces: a copy under /var/tmp.
app_copy() {
    work=$(mktemp -d /var/tmp/tarnbeck-desktop.XXXXXX) || return 1
    chmod 755 "$work"
    mkdir -p "$work/bin" "$work/share/tarnbeck"
    cp "$1" "$work/bin/tarnbeck" || return 1
    cp -r "$(dirname "$1")/../share/tarnbeck/dictionaries" "$work/share/tarnbeck/" || return 1
    cp -r "$2/assets" "$work/share/tarnbeck/" || return 1
    chmod -R a+rX "$work"
    app=$work/bin/tarnbeck
}

d_start() {
    if [[ $DESKTOP == gnome ]]; then
        gn_session_start "$1" && gn_media_keys
    else
        kd_session_start "$1"
    fi
}
_d() { # GNOME-FUNCTION KDE-FUNCTION ARGS...
    local g=$1 k=$2
    shift 2
    if [[ $DESKTOP == gnome ]]; then "$g" "$@"; else "$k" "$@"; fi
}
d_keys() { _d gn_keys kd_keys "$@"; }
d_drag() { _d gn_drag kd_drag "$@"; }
d_click() { _d gn_click kd_click "$@"; }
d_move() { _d gn_move kd_move "$@"; }
d_windows() { _d gn_windows kd_windows "$@"; }
d_screenshot() { _d gn_screenshot kd_screenshot "$@"; }
d_clipboard() { _d gn_clipboard kd_clipboard "$@"; }
d_show_text() { _d gn_show_text kd_show_text "$@"; }

focused() { d_windows | grep -E -- "$1" | grep -q 'focused=true'; }
# Gives the first window whose d_windows line matches PATTERN the focus, as
# a click on it would.
d_activate() {
    local title
    title=$(d_windows | grep -E -- "$1" | head -n 1 | sed -n 's/.* title=//p')
    if [[ $DESKTOP == gnome ]]; then
        gn_eval "global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() == '$title')
            .forEach(w => w.activate(global.get_current_time())); 'ok'" > /dev/null
    else
        kd_activate "$title"
    fi
}

d_window_rect() {
    d_windows | grep -E -- "$1" | head -n 1 |
        sed -n 's/.*rect=\(-\{0,1\}[0-9]*\),\(-\{0,1\}[0-9]*\) \([0-9]*\)x\([0-9]*\) .*/\1 \2 \3 \4/p'
}

# The main window: the app's class (on Wayland its desktop entry's name), a
# blank title (the overlays have theirs).
MAIN_PATTERN='class=(com\.korvane\.)?[Tt]arnbeck .*title= ?$'
main_window_shown() { d_windows | grep -qE -- "$MAIN_PATTERN"; }
main_window_rect() { d_window_rect "$MAIN_PATTERN"; }

# The overlays on distinct monitors; under XWayland on KWin they are
# override-redirect windows, outside its window list.
_overlay_monitors() {
    if [[ $DESKTOP == kde && $platform == xcb ]]; then
        kd_x11_visible '^Select a screen area$' | wc -l
    else
        d_windows | grep -E 'title=Select a screen area$' | grep -v 'shown=false' | awk '{ print $1 }' | sort -u | wc -l
    fi
}
overlays_up() { (($(_overlay_monitors) >= 2)); }
overlays_gone() { (($(_overlay_monitors) == 0)); }

app_count() { pgrep -u "$_WL_UID" -f "^$app" | wc -l; }
app_gone() { (($(app_count) == 0)); }

app_start() {
    local platform=$1 log=$2
    shift 2
    wl_spawn "$log" env QT_QPA_PLATFORM="$platform" QT_LOGGING_RULES='tarnbeck.*=true' "$app" "$@"
    _WL_WAIT_S=30 _wl_wait_for main_window_shown && return 0
    _wl_log "the app's window did not show; its log: $(tail -n 5 "$log" | tr '\n' ' ')"
    return 1
}

# Asks the window to close, as its close button does.
close_app() {
    local pid
    for pid in $(pgrep -u "$_WL_UID" -f "^$app"); do
        if [[ $DESKTOP == gnome ]]; then
            gn_eval "global.get_window_actors().map(a => a.meta_window).filter(w => w.get_pid() == $pid)
                .forEach(w => w.delete(global.get_current_time())); 'ok'" > /dev/null
        else
            kd_script "const cs = workspace.clientList();
for (let i = 0; i < cs.length; i++) if (cs[i].pid == $pid) cs[i].closeWindow();
print('@@M@@ END');" > /dev/null
        fi
    done
    _WL_WAIT_S=20 _wl_wait_for app_gone || { _wl_log "the app did not end"; return 1; }
}

# Puts the main window's top left at X,Y, as the user would by dragging it:
# on Wayland a window shown again is placed anew by the compositor.
main_window_to() {
    _main_window_move() {
        if [[ $DESKTOP == gnome ]]; then
            gn_eval "global.get_window_actors().map(a => a.meta_window).filter(w => /^(com\.korvane\.)?tarnbeck$/i.test(w.get_wm_class()) && w.get_title() == ' ')
                .forEach(w => w.move_frame(true, $1, $2)); 'ok'" > /dev/null
        else
            kd_script "const cs = workspace.clientList();
for (let i = 0; i < cs.length; i++) { const c = cs[i]; if (!/^(com\.korvane\.)?tarnbeck$/i.test(c.resourceClass) || c.caption.trim() != '') continue;
  const g = c.frameGeometry; c.frameGeometry = {x: $1, y: $2, width: g.width, height: g.height}; }
print('@@M@@ END');" > /dev/null
        fi
    }
    _placed() { [[ $(main_window_rect | cut -d' ' -f1-2) == "$1 $2" ]]; }
    # Mutter drops now and then the first move of a window just mapped (seen
    # at mixed scales): asked again until the window is there.
    _placed_or_again() { _placed "$@" && return 0; _main_window_move "$@"; return 1; }
    _main_window_move "$1" "$2"
    _wl_wait_for _placed_or_again "$1" "$2" || { _wl_log "the window is not at $1,$2: $(main_window_rect)"; return 1; }
}

# The window's controls as "X Y W H" lines: five buttons, then the text box.
main_layout() {
    local rect shot=$work/layout.png
    rect=$(main_window_rect)
    [[ -n $rect ]] || return 1
    d_screenshot "$shot" || return 1
    /usr/bin/python3 "$_DD_HERE/screen_picture.py" layout "$shot" "$rect"
}
_centre_of() { awk -v n="$1" 'NR == n + 1 { print $1 + int($3 / 2), $2 + int($4 / 2) }'; }

click_button() {
    local at
    _wl_wait_for main_layout || { _wl_log "the window shows no controls"; return 1; }
    at=$(main_layout | _centre_of "$1")
    # shellcheck disable=SC2086
    d_click $at
}

_normalised() { tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
copy_until() {
    local layout at text deadline=$(($(_wl_now_ms) + 60000))
    while (($(_wl_now_ms) < deadline)); do
        layout=$(main_layout) || { sleep 0.2; continue; }
        at=$(_centre_of 1 <<< "$layout")
        # shellcheck disable=SC2086
        d_click $at
        sleep 0.2
        text=$(d_clipboard | _normalised)
        [[ $text == "$1" ]] && break
    done
    echo "$text"
}

# The status line's strip: below the text box, the left half of the window.
status_text_until() {
    local layout rect box text seen deadline=$(($(_wl_now_ms) + 30000)) shot=$work/status.png
    while (($(_wl_now_ms) < deadline)); do
        rect=$(main_window_rect)
        layout=$(main_layout) || { sleep 0.2; continue; }
        box=$(sed -n 6p <<< "$layout")
        read -r wx wy ww wh <<< "$rect"
        read -r bx by bw bh <<< "$box"
        local sw=$((wx + ww - bx - 8)) sh=$((wy + wh - by - bh - 4))
        ((sw > 0 && sh > 0)) || { sleep 0.2; continue; }
        d_screenshot "$shot" || continue
        text=$(/usr/bin/python3 "$_DD_HERE/screen_picture.py" ocr "$shot" "$bx $((by + bh + 2)) $sw $sh")
        grep -qi -- "$1" <<< "$text" && break
        [[ $text != "${seen:-}" ]] && echo "     (status line: $text)" >&2
        seen=$text
        sleep 0.3
    done
    echo "$text"
}

no_picture_left() {
    ! find "$WL_SESSION_DIR/home" -maxdepth 2 -iname 'screenshot*.png' | grep -q .
}

# gsd-media-keys takes a new custom keybinding from GSettings and grabs it
# from the shell; KWin's shortcut service has it as soon as it answered.
# KEYCODE and MASK: the key's X keycode (evdev + 8) and X modifier mask;
# by default S (evdev 31) with Shift (1) and Control (4).
d_await_shortcut() {
    [[ $DESKTOP == gnome ]] || return 0
    local keycode=${1:-39} mask=${2:-5}
    _gn_grabbed() {
        [[ $(gn_eval "String(global.display.get_keybinding_action($keycode, $mask))") != 0 ]]
    }
    _wl_wait_for _gn_grabbed || _wl_log "the shell reports no grab of keycode $keycode, mask $mask"
}

# A command shortcut of someone else's on Ctrl+Shift+S, made the desktop's
# way, and taken away again.
_GN_MEDIA=org.gnome.settings-daemon.plugins.media-keys
_GN_OTHER=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/other/
_KD_OTHER=net.local.other.desktop
_kd_accel() { wl_run gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel --method "org.kde.KGlobalAccel.$1" "${@:2}" > /dev/null; }
d_take_key() {
    if [[ $DESKTOP == gnome ]]; then
        wl_run gsettings set "$_GN_MEDIA.custom-keybinding:$_GN_OTHER" name other &&
            wl_run gsettings set "$_GN_MEDIA.custom-keybinding:$_GN_OTHER" command true &&
            wl_run gsettings set "$_GN_MEDIA.custom-keybinding:$_GN_OTHER" binding '<Primary><Shift>s' &&
            wl_run gsettings set "$_GN_MEDIA" custom-keybindings "['$_GN_OTHER']"
    else
        local apps=$WL_SESSION_DIR/home/.local/share/applications
        printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=other' 'Exec=true' 'NoDisplay=true' > "$apps/$_KD_OTHER"
        chmod 644 "$apps/$_KD_OTHER"
        _kd_accel doRegister "['$_KD_OTHER', '', 'other', '']" &&
            _kd_accel setForeignShortcut "['$_KD_OTHER', '_launch', 'other', 'other']" "[$((0x04000000 | 0x02000000 | 0x53))]"
    fi
}
d_free_key() {
    if [[ $DESKTOP == gnome ]]; then
        wl_run gsettings set "$_GN_MEDIA" custom-keybindings "@as []" &&
            wl_run gsettings reset-recursively "$_GN_MEDIA.custom-keybinding:$_GN_OTHER"
    else
        _kd_accel setForeignShortcut "['$_KD_OTHER', '_launch', 'other', 'other']" "@ai []"
    fi
}
