#!/usr/bin/env bash
# The whole road on a real Wayland desktop: headless sway with two outputs
# (the second at scale 1.5), xdg-desktop-portal with its wlr back end, real
# Tesseract. Usage: end_to_end_wayland_test.sh APP FAKE_PORTAL SOURCE_DIR
# Every case runs the app as the session's user; everything it starts, and
# every file it writes, is gone when the script ends.
set -u
# xdg-desktop-portal-wlr writes every picture to /tmp/out.png, and a session's
# end removes that file: one such test at a time on this machine, whichever
# checkout or build runs it (CTest's lock holds within one run only). The
# lock stays with flock, never with what the session starts.
if [[ -z ${TARNBECK_PORTAL_FILE_LOCKED:-} ]]; then
    TARNBECK_PORTAL_FILE_LOCKED=1 exec flock -o -w 900 /tmp/tarnbeck-portal-screenshot.lock \
        bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
app_build=${1:?usage: end_to_end_wayland_test.sh APP FAKE_PORTAL SOURCE_DIR}
fake_build=${2:?}
source_dir=${3:?}
# shellcheck source=support/require_tool.sh
. "$here/support/require_tool.sh"
# shellcheck source=support/wayland_session.sh
. "$here/support/wayland_session.sh"
unset QT_QPA_PLATFORM # the test runner's offscreen default is not for the app

for tool in sway swaymsg foot grim jq dbus-daemon gdbus pipewire wl-paste gcc setpriv xkbcomp tesseract; do
    require_tool "$tool"
done
[[ -x /usr/libexec/xdg-desktop-portal-wlr ]] || require_tool xdg-desktop-portal-wlr
# Finding the window's controls and reading its status line in a screenshot.
/usr/bin/python3 -c 'import PIL, numpy' 2> /dev/null || require_tool python3-pil-numpy

# shellcheck source=support/checks.sh
. "$here/support/checks.sh"

# The session's user cannot enter a private home: a world-readable copy of
# the app as installed (executable, dictionaries, assets) and of the fake.
work=$(mktemp -d /tmp/tarnbeck-wayland.XXXXXX) || exit 1
chmod 755 "$work"
cleanup() {
    wl_session_stop
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin" "$work/share/tarnbeck"
cp "$app_build" "$work/bin/tarnbeck" && cp "$fake_build" "$work/bin/fake_portal" || exit 1
cp -r "$(dirname "$app_build")/../share/tarnbeck/dictionaries" "$work/share/tarnbeck/" || exit 1
cp -r "$source_dir/assets" "$work/share/tarnbeck/" || exit 1
chmod -R a+rX "$work"
app=$work/bin/tarnbeck
sentence='The quick brown fox jumps over 42 lazy dogs.'
printf '%s\n' "$sentence" > "$work/text.txt"
# A bus that starts no service: the portal is missing unless a fake owns it.
cat > "$work/no-portal.conf" << 'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
chmod 644 "$work/no-portal.conf"

# A stale picture of another user would keep the portal from writing its own.
if [[ -e /tmp/out.png ]]; then
    echo "FAIL /tmp/out.png exists before the test (another portal screenshot is running?)"
    exit 1
fi

# The main window's title is a blank; the overlays have theirs. The app id
# is the desktop entry's name; an X11 window shows its class instead.
main_window_pattern='app_id=\(com\.korvane\.Tarnbeck\|Tarnbeck\) title= \+rect='
app_windows() { wl_windows | grep -c "$main_window_pattern"; }
main_window_rect() {
    wl_windows | grep "$main_window_pattern" | head -n 1 |
        sed -n 's/.*rect=\([0-9]*\),\([0-9]*\) \([0-9]*\)x\([0-9]*\) .*/\1 \2 \3 \4/p'
}
main_window_shown() { [[ $(app_windows) -ge 1 ]]; }
overlay_count() { wl_windows | grep -c 'title=Select a screen area'; }
overlays_on_both_outputs() {
    local lines
    lines=$(wl_windows | grep 'title=Select a screen area')
    grep -q '^HEADLESS-1 .*rect=0,0 1280x720 fullscreen=1' <<< "$lines" &&
        grep -q '^HEADLESS-2 .*rect=1280,0 800x600 fullscreen=1' <<< "$lines"
}
# The overlays show the frozen screens dimmed: a point of each output is
# darker than it was, by the dim layer's 90/255, within rounding.
red_of() { echo $((16#${1:0:2})); }
dimmed_from() { # BEFORE-RRGGBB X Y
    local before after
    before=$(red_of "$1")
    after=$(red_of "$(wl_pixel "$2" "$3")")
    ((after * 100 >= before * 60 && after * 100 <= before * 70))
}
remember_pixels() {
    H1_POINT=(1270 710) H2_POINT=(1700 400) # H1: the page's white corner, clear of the window
    H1_BEFORE=$(wl_pixel "${H1_POINT[@]}")
    H2_BEFORE=$(wl_pixel "${H2_POINT[@]}")
}
both_outputs_dimmed() {
    dimmed_from "$H1_BEFORE" "${H1_POINT[@]}" && dimmed_from "$H2_BEFORE" "${H2_POINT[@]}"
}
no_overlay() { [[ $(overlay_count) == 0 ]]; }
app_running() { pgrep -u "$_WL_UID" -f "^$app" > /dev/null; }
app_gone() { ! app_running; }
app_count() { pgrep -u "$_WL_UID" -f "^$app" | wc -l; }
clipboard() { wl_run timeout 5 wl-paste --no-newline 2> /dev/null; }
normalised() { tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# Puts the box's whole text on the clipboard: a click in it, select all, copy.
copy_box() {
    local wx wy ww wh
    read -r wx wy ww wh < <(main_window_rect)
    [[ -n $wh ]] || return 1
    wl_click $((wx + ww / 2)) $((wy + wh * 3 / 5))
    wl_keys ctrl+a
    wl_keys ctrl+c
}
box_text_is() { copy_box && clipboard_is "$1"; }
clipboard_is() { [[ $(clipboard | normalised) == "$1" ]]; }
# The box's text holds the words twice (the dark edge of another output next
# to the text may cost a letter of its first word).
box_holds_twice() { copy_box && [[ $(clipboard | normalised | grep -o "$1" | wc -l) == 2 ]]; }
no_picture_left() { [[ ! -e /tmp/out.png ]]; }
log_has() { grep -q -- "$2" "$1"; }
window_focused() { wl_windows | grep "$main_window_pattern" | grep -q 'focused=true'; }
# What task lists and switchers match the desktop entry by.
identity_is() { wl_windows | grep -q "app_id=$1 title= \+rect="; }

# Ends the app by closing its window, as the user would.
close_app() {
    local pid
    for pid in $(pgrep -u "$_WL_UID" -f "^$app"); do
        wl_run swaymsg "[pid=$pid] kill" > /dev/null 2>&1
    done
    _wl_wait_for app_gone || { _wl_log "the app did not end"; return 1; }
}

# Starts the app (platform $1) on HEADLESS-1 and waits for its window.
start_app() {
    local platform=$1 log=$2
    shift 2
    wl_run swaymsg focus output HEADLESS-1 > /dev/null
    wl_spawn "$log" env QT_QPA_PLATFORM="$platform" QT_LOGGING_RULES='tarnbeck.*=true' "$app" "$@"
    _wl_wait_for main_window_shown
}

# The whole desktop at scale 1, so that its pixels are layout coordinates
# on either output (the window comes back where the pointer is).
layout_picture() { wl_run grim -s 1 - > "$1"; }
# The window's controls as "X Y W H" lines: five buttons, then the text box.
main_layout() {
    local rect shot=$work/layout.png
    rect=$(main_window_rect)
    [[ -n $rect ]] || return 1
    layout_picture "$shot" || return 1
    /usr/bin/python3 "$here/support/screen_picture.py" layout "$shot" "$rect"
}
# What the status line (the strip below the box) reads.
status_text() {
    local wx wy ww wh bx by _ bh shot=$work/status.png
    read -r wx wy ww wh < <(main_window_rect)
    read -r bx by _ bh < <(main_layout | sed -n 6p)
    [[ -n $bh && -n $wh ]] || return 1
    layout_picture "$shot" || return 1
    /usr/bin/python3 "$here/support/screen_picture.py" ocr "$shot" \
        "$bx $((by + bh + 2)) $((wx + ww - bx - 8)) $((wy + wh - by - bh - 4))"
}
status_has() { status_text | grep -qi -- "$1"; }

# No key reaches the app on sway until the user binds one: the first
# capture from the button ends with the status line saying so, and how.
button_road() {
    local platform=$1 name="button, app on $1" at
    start_app "$platform" "$WL_SESSION_DIR/logs/app-button-$platform.log" || return 1
    _wl_wait_for main_layout || { _wl_log "the window shows no controls"; return 1; }
    at=$(main_layout | awk 'NR == 1 { print $1 + int($3 / 2), $2 + int($4 / 2) }')
    remember_pixels
    # shellcheck disable=SC2086
    wl_click $at
    wl_move 400 400 # off the text, which the picture then shows bare
    _wl_wait_for both_outputs_dimmed
    check "$name: the click covers both outputs with their frozen images" both_outputs_dimmed
    wl_drag 1281 1 2060 40
    _wl_wait_for no_overlay && _wl_wait_for main_window_shown && _wl_wait_for window_focused
    local reached=no
    _WL_WAIT_S=30 _wl_wait_for box_text_is "$sentence" && reached=yes
    check "$name: the text reaches the box" test "$reached" = yes
    local said=no
    _WL_WAIT_S=30 _wl_wait_for status_has 'not active' && said=yes
    check "$name: the status line says the hotkey is not active here" test "$said" = yes
    check "$name: ... and names --bind-shortcut" status_has 'bind-shortcut'
    [[ $said == yes ]] || echo "     (the status line read: '$(status_text)')"
    close_app
}

# The frozen picture where the window was: the page beneath, dimmed. The
# pointer, which headless sway draws into every capture, is left out; the
# pictures are in layout pixels.
shows_what_was_under() { # UNDER.png "X Y W H"
    layout_picture "$work/during.png" &&
        /usr/bin/python3 "$here/support/screen_picture.py" dimmed "$1" "$work/during.png" "$2" \
            --mask "370 370 60 60"
}

# Ctrl+Shift+S through sway's binding, the overlays, a drag over the text on
# the scaled output, and the text back out of the box through the clipboard.
capture_road() {
    local platform=$1 name="app on $1"
    wl_move 400 400 # headless sway draws the pointer into every capture
    layout_picture "$work/under.png" || return 1
    start_app "$platform" "$WL_SESSION_DIR/logs/app-$platform.log" || return 1
    local wx wy ww wh
    read -r wx wy ww wh < <(main_window_rect)
    wl_bind ctrl+shift+s env QT_QPA_PLATFORM="$platform" "$app" --capture
    remember_pixels
    wl_keys ctrl+shift+s
    _wl_wait_for both_outputs_dimmed
    check "$name: Ctrl+Shift+S covers both outputs with their frozen images" both_outputs_dimmed
    # The window had left the screen when it froze.
    # (Below the overlay's hint at the output's top.)
    local top=$((wy + 8 > 64 ? wy + 8 : 64))
    check "$name: the frozen picture shows what was under the window" \
        shows_what_was_under "$work/under.png" "$((wx + 8)) $top $((ww - 16)) $((wy + wh - 8 - top))"
    # Under XWayland the overlays are override-redirect windows, outside sway's tree.
    [[ $platform == wayland ]] &&
        check "$name: one full-screen overlay on each output" overlays_on_both_outputs
    check "$name: the key started no second app" test "$(app_count)" = 1
    wl_drag 1281 1 2060 40
    _wl_wait_for no_overlay && _wl_wait_for main_window_shown
    # Back in front: a click in the box, select all and copy, until the
    # recognised text is there (Tesseract runs first).
    _wl_wait_for window_focused
    # Each try clicks and copies anew, so the verdict is the wait's own: a
    # second round trip could meet the clipboard mid-hand-over.
    local reached=no
    _WL_WAIT_S=30 _wl_wait_for box_text_is "$sentence" && reached=yes
    check "$name: the text on the scaled output reaches the box" test "$reached" = yes
    [[ $reached == yes ]] || echo "     (the box held: '$(clipboard)')"
    # Task lists and switchers find the desktop entry, its name and icon.
    local identity=com.korvane.Tarnbeck
    [[ $platform == xcb ]] && identity=Tarnbeck
    check "$name: the window is known as $identity" identity_is "$identity"
    # A drag that begins on the first output and ends over the text on the
    # scaled one takes both outputs' parts: the text comes a second time.
    # (Not under XWayland, where the window comes back on the scaled output,
    # over the text.)
    if [[ $platform == wayland ]]; then
        remember_pixels
        wl_keys ctrl+shift+s
        _wl_wait_for both_outputs_dimmed
        wl_drag 1100 1 2060 40
        _wl_wait_for no_overlay && _wl_wait_for main_window_shown && _wl_wait_for window_focused
        reached=no
        _WL_WAIT_S=30 _wl_wait_for box_holds_twice "lazy dogs" && reached=yes
        check "$name: a drag from the other output onto the text reads it too" test "$reached" = yes
        [[ $reached == yes ]] || echo "     (the box held: '$(clipboard)')"
    fi
    check "$name: no screen picture left on disk" no_picture_left
    wl_run swaymsg unbindsym ctrl+shift+s > /dev/null
    close_app
}

# ---- the real portal --------------------------------------------------------
wl_session_start 2 1.5 || exit 1
id=$(wl_show_text "$work/text.txt" HEADLESS-2 20) || exit 1
# A page of text fills the first output; the app's window floats over it.
for i in $(seq 1 40); do
    printf 'Under the window, line %02d: a page that the frozen picture shows where the window was.\n' "$i"
done > "$work/under.txt"
wl_show_text "$work/under.txt" HEADLESS-1 10 > /dev/null || exit 1
wl_run swaymsg 'for_window [app_id="^com\.korvane\.Tarnbeck$" title="^\s*$"] floating enable' > /dev/null
wl_run swaymsg 'for_window [class="^Tarnbeck$" title="^\s*$"] floating enable' > /dev/null

button_road wayland
button_road xcb
capture_road wayland
capture_road xcb

# A desktop shortcut to --capture --copy: the text is on the clipboard
# without a trip to the window, and stays there once the window hides.
copy_road() {
    local name="--capture --copy"
    start_app wayland "$WL_SESSION_DIR/logs/app-copy.log" || return 1
    wl_bind ctrl+shift+s env QT_QPA_PLATFORM=wayland "$app" --capture --copy
    wl_move 400 400
    remember_pixels
    wl_keys ctrl+shift+s
    _wl_wait_for both_outputs_dimmed
    wl_drag 1281 1 2060 40
    _wl_wait_for no_overlay && _wl_wait_for main_window_shown
    local reached=no
    _WL_WAIT_S=30 _wl_wait_for clipboard_is "$sentence" && reached=yes
    check "$name: the text is on the clipboard, no Copy clicked" test "$reached" = yes
    [[ $reached == yes ]] || echo "     (the clipboard held: '$(clipboard)')"
    # The next selection hides the window; the clipboard keeps the text.
    wl_keys ctrl+shift+s
    _wl_wait_for overlays_on_both_outputs
    check "$name: the window is hidden for the next selection" test "$(app_windows)" = 0
    check "$name: the clipboard keeps the text meanwhile" clipboard_is "$sentence"
    wl_move 1600 300
    wl_keys escape
    _wl_wait_for no_overlay && _wl_wait_for main_window_shown
    wl_run swaymsg unbindsym ctrl+shift+s > /dev/null
    close_app
}
copy_road

# --bind-shortcut with a key of the user's prints the line to add; sway takes
# it as printed, and the key then starts a selection.
bind_road() {
    local name="--bind-shortcut --hotkey Alt+Super+T" told line
    start_app wayland "$WL_SESSION_DIR/logs/app-bind.log" || return 1
    told=$(wl_run "$app" --bind-shortcut --hotkey Alt+Super+T 2>&1)
    line=$(sed -n 's/^  \(bindsym .*\)/\1/p' <<< "$told")
    check "$name: prints the bindsym line in sway's notation" \
        test "$line" = "bindsym mod1+mod4+t exec $app --capture"
    [[ -n $line ]] || echo "     (it said: $told)"
    sway_takes() { wl_run swaymsg -- "$@" > /dev/null; }
    # shellcheck disable=SC2086 # the line as the user pastes it, word by word
    check "$name: sway takes the line" sway_takes $line
    wl_move 400 400
    remember_pixels
    wl_keys alt+super+t
    _wl_wait_for both_outputs_dimmed
    check "$name: the key covers both outputs with their frozen images" both_outputs_dimmed
    wl_move 1600 300
    wl_keys escape
    _wl_wait_for no_overlay && _wl_wait_for main_window_shown
    check "$name: Escape, the window is back" test "$(overlay_count) $(app_windows)" = "0 1"
    wl_run swaymsg unbindsym mod1+mod4+t > /dev/null
    close_app
}
bind_road

# A second start brings the first to the front and ends.
start_app wayland "$WL_SESSION_DIR/logs/second.log"
wl_run swaymsg "[app_id=$id] focus" > /dev/null
wl_run timeout 10 env QT_QPA_PLATFORM=wayland "$app" > "$WL_SESSION_DIR/logs/second-start.log" 2>&1
status=$?
check "second start: exits 0" test "$status" = 0
check "second start: still one app and one window" test "$(app_count) $(app_windows)" = "1 1"
# Taking the focus needs an activation token from whoever started the second
# one (a launcher's XDG_ACTIVATION_TOKEN); sway 1.7's exec gives none.
close_app

# --capture with nothing running starts an app that is already selecting.
wl_spawn "$WL_SESSION_DIR/logs/capture-first.log" env QT_QPA_PLATFORM=wayland "$app" --capture
# A cold start: the app itself, then the portal's first answer; slow under
# the sanitizers on a busy machine.
_WL_WAIT_S=40 _wl_wait_for overlays_on_both_outputs
check "--capture alone: an app starts and selects at once" overlays_on_both_outputs
# Escape on an overlay cancels: the pointer's overlay has the keyboard.
wl_move 1600 300
wl_keys escape
_wl_wait_for no_overlay && _wl_wait_for main_window_shown
check "Escape: no overlay left" no_overlay
check "Escape: the window is back" test "$(app_windows)" = 1
close_app
check "real portal: the app has ended" app_gone
check "real portal: no screen picture left on disk" no_picture_left
wl_session_stop

# ---- no portal, and a portal that refuses -------------------------------------
WL_BUS_CONFIG=$work/no-portal.conf wl_session_start 2 1.5 || exit 1
refusal_case() { # NAME MESSAGE-PART [FAKE-PORTAL-ARGS...]
    local name=$1 expected=$2 log=$WL_SESSION_DIR/logs/app-$RANDOM.log
    shift 2
    if (($#)); then
        wl_spawn "$WL_SESSION_DIR/logs/fake.log" "$work/bin/fake_portal" --until-killed "$@"
        _wl_wait_for log_has "$WL_SESSION_DIR/logs/fake.log" '^ready'
    fi
    start_app wayland "$log" --capture
    _wl_wait_for log_has "$log" "$expected"
    check "$name: the selection ends with the message" log_has "$log" "$expected"
    _wl_wait_for no_overlay
    check "$name: no overlay shown, the window is back" test "$(overlay_count) $(app_windows)" = "0 1"
    close_app
    check "$name: nothing left running" app_gone
    check "$name: no screen picture left on disk" no_picture_left
}
refusal_case "portal missing" "install xdg-desktop-portal and its back end"
refusal_case "portal refuses" "The desktop refused to capture the screen" --screenshot refuse:2
wl_session_stop

checks_done
