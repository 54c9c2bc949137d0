#!/usr/bin/env bash
# The road around the capture on a real desktop: headless GNOME Shell or
# KWin with two monitors, the desktop's own Screenshot portal, its own
# shortcut service, real Tesseract, the app in one Qt platform mode.
# Usage: end_to_end_desktop_test.sh gnome|kde wayland|xcb APP SOURCE_DIR [SCALE]
# (SCALE: every monitor's on KWin; the first monitor's, next to one at 1, on GNOME,
# where a fraction takes mutter's logical layout)
# Everything it starts, and every file it writes, is gone when it ends.
set -u
here=$(cd "$(dirname "$0")" && pwd)
desktop=${1:?usage: end_to_end_desktop_test.sh gnome|kde wayland|xcb APP SOURCE_DIR}
platform=${2:?}
app_build=${3:?}
source_dir=${4:?}
# The text on the second monitor, the window kept on the first; on GNOME a
# scale is the first monitor's (mutter offers 2 only from 2560x1440 up), so
# the text goes there and the window onto the second. The app opens on the
# pointer's monitor, off the text.
text_monitor=1 window_monitor=0 window_place=(40 80) open_at=(100 140)
if [[ -n ${5:-} && $desktop == kde ]]; then
    export KD_SCALE=$5
elif [[ -n ${5:-} ]]; then
    export WL_MODES="2560x1440 1280x720" GN_SCALES="$5 1"
    text_monitor=0 window_monitor=1
fi
# shellcheck source=support/require_tool.sh
. "$here/support/require_tool.sh"
# shellcheck source=support/desktop_driver.sh
. "$here/support/desktop_driver.sh"
unset QT_QPA_PLATFORM # the test runner's offscreen default is not for the app
require_tool tesseract
desktop_require "$desktop"

# shellcheck source=support/checks.sh
. "$here/support/checks.sh"

app_copy "$app_build" "$source_dir" || exit 1
trap 'wl_session_stop; rm -rf "$work"' EXIT
sentence='The quick brown fox jumps over 42 lazy dogs.'
printf '%s\n' "$sentence" > "$work/text.txt"

d_start 2 || exit 1
if [[ $desktop == gnome && -n ${5:-} ]]; then
    # Places in mutter's layout: physical pixels, or logical ones under a
    # fractional scale. The app opens on the scaled first monitor: a Wayland
    # window's first frame has the primary monitor's scale, and mapped with
    # it on the other, mutter 43 now and then keeps its frame at the wrong
    # size there.
    read -r _ _ _ first_w first_h _ < <(gn_monitors | sed -n 1p)
    read -r _ second_x _ < <(gn_monitors | sed -n 2p)
    window_place=($((second_x + 40)) 20) open_at=($((first_w / 2)) $((first_h * 3 / 4)))
fi
d_move "${open_at[@]}"
text_id=$(d_show_text "$work/text.txt" "$text_monitor" 20) || exit 1
read -r tx ty tw th < <(d_window_rect "title=$text_id\$")
d_screenshot "$work/before.png" || exit 1
read -r x0 y0 x1 y1 < <(/usr/bin/python3 "$here/support/screen_picture.py" textbox "$work/before.png" "$tx $ty $tw $th")
[[ -n ${y1:-} ]] || { echo "FAIL the text window shows no text"; exit 1; }
client="$tx $((y0 - 10)) $tw $((ty + th - y0 + 10))" # below any title bar
# What lies under the app's window: lines of text, for the frozen picture to
# show there once the window has left the screen.
printf 'Under the window, line %s of three.\n' one two three > "$work/under.txt"
under_id=$(d_show_text "$work/under.txt" "$window_monitor" 20) || exit 1
read -r ux uy uw uh < <(d_window_rect "title=$under_id\$")
d_screenshot "$work/under.png" || exit 1
read -r _ uy0 _ _ < <(/usr/bin/python3 "$here/support/screen_picture.py" textbox "$work/under.png" "$ux $uy $uw $uh")
[[ -n ${uy0:-} ]] || { echo "FAIL the window beneath shows no text"; exit 1; }

log=$WL_SESSION_DIR/logs/app.log
app_start "$platform" "$log" || { echo "FAIL the app's window did not show"; tail -n 20 "$log"; exit 1; }
main_window_to "${window_place[@]}"
# The window's part over the text beneath, below the latter's title bar.
read -r mx my mw mh < <(main_window_rect)
under_x0=$((mx > ux ? mx : ux)) under_x1=$((mx + mw < ux + uw ? mx + mw : ux + uw))
under_y0=$((my > uy0 - 10 ? my : uy0 - 10)) under_y1=$((my + mh < uy + uh ? my + mh : uy + uh))
under="$((under_x0 + 4)) $under_y0 $((under_x1 - under_x0 - 8)) $((under_y1 - under_y0 - 4))"
if ((under_x1 - under_x0 < 100 || under_y1 - under_y0 < 40)); then
    echo "FAIL the window does not cover the text beneath it: window $mx $my $mw $mh, text $ux $uy $uw $uh"
    exit 1
fi

# The road: overlays over both monitors with their frozen pictures, a drag
# over the sentence, its text through Copy. STARTER is what starts it.
road() { # NAME STARTER...
    local name=$1
    shift
    main_window_to "${window_place[@]}" # off the text, which a compositor's placement may not be
    d_screenshot "$work/before.png"
    # Where a click on the capture button leaves the pointer, which a
    # screenshot may draw.
    local cx cy
    read -r cx cy < <(main_layout | _centre_of 0)
    local pointer_box="$((cx - 40)) $((cy - 40)) 80 80"
    "$@"
    local up=no
    _WL_WAIT_S=20 _wl_wait_for overlays_up && up=yes
    check "$name: an overlay on each monitor" test "$up" = yes
    [[ $up == yes ]] || return 1
    # Mapped comes before painted: wait for the dimmed picture itself.
    # Each monitor's overlay paints on its own: both are waited for.
    dimmed_now() {
        d_screenshot "$work/during.png" && ns_dimmed "$work/before.png" "$work/during.png" "$client" &&
            ns_dimmed "$work/under.png" "$work/during.png" "$under" --mask "$pointer_box"
    }
    _wl_wait_for dimmed_now
    check "$name: the overlays show the frozen screen, dimmed" \
        ns_dimmed "$work/before.png" "$work/during.png" "$client"
    # The window had left the screen when it froze: what was under it shows.
    check "$name: the frozen picture shows what was under the window" \
        ns_dimmed "$work/under.png" "$work/during.png" "$under" --mask "$pointer_box"
    d_drag $((x0 - 6)) $((y0 - 6)) $((x1 + 6)) $((y1 + 6))
    _wl_wait_for overlays_gone && _wl_wait_for main_window_shown
    check "$name: the window is back, no overlay left" overlays_gone
    # Back on a monitor of another scale, it is drawn whole at that scale.
    check "$name: the window shows all its controls" _wl_wait_for main_layout
    if [[ $name == button ]]; then
        # No hotkey reaches the app on these desktops until the user binds
        # one: the first capture from the button says so, and how.
        local hint
        hint=$(status_text_until 'not active')
        check "button: the status line says the hotkey is not active here" grep -qi 'not active' <<< "$hint"
        check "button: ... and names --bind-shortcut" grep -q 'bind-shortcut' <<< "$hint"
        [[ $hint == *'not active'* ]] || echo "     (the status line read: '$hint')"
    fi
    local text
    text=$(copy_until "$sentence")
    check "$name: Copy gives the sentence" test "$text" = "$sentence"
    [[ $text == "$sentence" ]] || echo "     (the clipboard held: '$text')"
    check "$name: no screen picture left on disk" no_picture_left
}

road button click_button 0

# --bind-shortcut makes the desktop's own shortcut; a real key press then
# opens the overlays, and Escape on them cancels.
d_take_key
taken=$(wl_run "$app" --bind-shortcut 2>&1)
status=$?
check "--bind-shortcut, key taken: refuses, naming what holds it" grep -q "already taken on this desktop, by .*other" <<< "$taken"
check "--bind-shortcut, key taken: exits 1" test "$status" = 1
[[ $taken == *"already taken"* ]] || echo "     (it said: $taken)"
d_free_key
bound=$(wl_run "$app" --bind-shortcut 2>&1)
check "--bind-shortcut: succeeds and says what it did" grep -q '^Bound Ctrl+Shift+S' <<< "$bound"
check "--bind-shortcut: says how to undo it" grep -q 'To undo it' <<< "$bound"
[[ $bound == Bound* ]] || echo "     (it said: $bound)"
again=$(wl_run "$app" --bind-shortcut 2>&1)
check "--bind-shortcut again: already bound, nothing changed" grep -q 'already runs' <<< "$again"
d_await_shortcut
d_keys ctrl+shift+s
_WL_WAIT_S=20 _wl_wait_for overlays_up
check "key: Ctrl+Shift+S opens the overlays" overlays_up
check "key: no second app stays" test "$(app_count)" = 1
d_move $((tx + 20)) $((ty + th + 40))
d_keys escape
_wl_wait_for overlays_gone && _wl_wait_for main_window_shown
check "Escape: no overlay left, the window is back" overlays_gone
click_button 2 # Clear: the next text is then the box's whole text
road key d_keys ctrl+shift+s

# A key of the user's: --bind-shortcut moves Tarnbeck's shortcut onto it.
moved=$(wl_run "$app" --bind-shortcut --hotkey Ctrl+Alt+Y 2>&1)
check "--bind-shortcut --hotkey: binds the key given" grep -q '^Bound Ctrl+Alt+Y' <<< "$moved"
check "--bind-shortcut --hotkey: its undo names it" grep -q "remove 'Tarnbeck' (Ctrl+Alt+Y)" <<< "$moved"
[[ $moved == Bound* ]] || echo "     (it said: $moved)"
d_await_shortcut 29 12 # Y (evdev 21) with Control (4) and Alt (Mod1, 8)
d_keys ctrl+alt+y
_WL_WAIT_S=20 _wl_wait_for overlays_up
check "key: Ctrl+Alt+Y opens the overlays" overlays_up
d_move $((tx + 20)) $((ty + th + 40))
d_keys escape
_wl_wait_for overlays_gone && _wl_wait_for main_window_shown
check "Escape: no overlay left, the window is back" overlays_gone

# A second start from another application's window, which hands it the
# desktop's activation token: the first window comes to the front.
# A click in it, as a launcher is used: the compositor vouches for a token
# asked for by the window of the user's last input.
main_window_to "${window_place[@]}"
d_click $((tx + tw / 2)) $((ty + th - 20))
_wl_wait_for focused "title=$text_id\$"
check "second start: the other window has the focus first" focused "title=$text_id\$"
printf '%s\n' "$app" > "$WL_SESSION_DIR/out/$text_id.txt.launch"
_wl_wait_for focused "$MAIN_PATTERN"
check "second start: the window is active" focused "$MAIN_PATTERN"
_wl_wait_for test "$(app_count)" = 1
check "second start: still one app" test "$(app_count)" = 1

close_app
check "the app has ended" app_gone
check "no screen picture left on disk" no_picture_left

checks_done
