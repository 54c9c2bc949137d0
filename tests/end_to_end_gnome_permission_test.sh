#!/usr/bin/env bash
# GNOME asks "Allow Applications to Take Screenshots?" at an app's first
# screenshot and keeps the answer for good. On headless GNOME Shell with no
# answer stored: Allow after a while, Escape on the dialog (a Deny), and
# --allow-screenshots making the desktop ask again.
# Usage: end_to_end_gnome_permission_test.sh APP SOURCE_DIR [--no-late-allow]
set -u
here=$(cd "$(dirname "$0")" && pwd)
app_build=${1:?usage: end_to_end_gnome_permission_test.sh APP SOURCE_DIR [--no-late-allow]}
source_dir=${2:?}
late_allow=yes
[[ ${3:-} == --no-late-allow ]] && late_allow=no
# shellcheck source=support/require_tool.sh
. "$here/support/require_tool.sh"
# shellcheck source=support/desktop_driver.sh
. "$here/support/desktop_driver.sh"
unset QT_QPA_PLATFORM
require_tool tesseract
desktop_require gnome
platform=wayland

# shellcheck source=support/checks.sh
. "$here/support/checks.sh"

app_copy "$app_build" "$source_dir" || exit 1
trap 'wl_session_stop; rm -rf "$work"' EXIT
GN_ALLOW_SCREENSHOTS=0 d_start 2 || exit 1
app_start wayland "$WL_SESSION_DIR/logs/app.log" || { echo "FAIL the app's window did not show"; exit 1; }

dialog_up() { [[ $(gn_find_button "$1") != none ]]; }
press_dialog_button() { # LABEL
    local at
    at=$(gn_find_button "$1")
    # shellcheck disable=SC2086
    [[ $at != none ]] && gn_click $at
}
# Escape on the overlays, and the window back.
cancel_overlays() {
    d_move 300 300
    d_keys escape
    _wl_wait_for overlays_gone && _wl_wait_for main_window_shown
}

# Allow, taking longer than a quick answer: the capture goes on.
if [[ $late_allow == yes ]]; then
    click_button 0
    _WL_WAIT_S=20 _wl_wait_for dialog_up Allow
    check "first capture: the desktop asks" dialog_up Allow
    sleep 7 # the user reads the dialog
    press_dialog_button Allow
    _WL_WAIT_S=20 _wl_wait_for overlays_up
    check "Allow after 7 s: the overlays come" overlays_up
    check "Allow after 7 s: the answer is stored" test "$(gn_screenshot_permission_is)" = yes
    cancel_overlays
    check "Allow after 7 s: no picture left" no_picture_left
    gn_screenshot_permission ''
fi

# Escape on the dialog is a Deny, stored for good: the status line says how
# to allow screenshots again.
click_button 0
_WL_WAIT_S=20 _wl_wait_for dialog_up Deny
check "Escape: the desktop asks" dialog_up Deny
d_keys escape
refused=$(status_text_until 'allow-screenshots')
check "Escape: the status line says the desktop refused" grep -qi 'refused' <<< "$refused"
check "Escape: ... and names --allow-screenshots" grep -q 'allow-screenshots' <<< "$refused"
[[ $refused == *allow-screenshots* ]] || echo "     (the status line read: '$refused')"
check "Escape: the desktop stored the refusal" test "$(gn_screenshot_permission_is)" = no
check "Escape: no overlay came" overlays_gone

# Refused for good: the next capture fails at once, without asking.
click_button 0
refused=$(status_text_until 'refused')
check "stored refusal: the next capture is refused without a dialog" grep -qi 'refused' <<< "$refused"

allowed=$(wl_run "$app" --allow-screenshots 2>&1)
check "--allow-screenshots: clears the stored refusal" grep -q 'Cleared the stored refusal' <<< "$allowed"
[[ $allowed == Cleared* ]] || echo "     (it said: $allowed)"
check "--allow-screenshots: nothing stored now" test "$(gn_screenshot_permission_is)" = none
again=$(wl_run "$app" --allow-screenshots 2>&1)
check "--allow-screenshots again: nothing to clear" grep -q 'nothing was changed' <<< "$again"

# The desktop asks again; Allow, and the capture goes on.
click_button 0
_WL_WAIT_S=20 _wl_wait_for dialog_up Allow
check "after --allow-screenshots: the desktop asks again" dialog_up Allow
press_dialog_button Allow
_WL_WAIT_S=20 _wl_wait_for overlays_up
check "after --allow-screenshots: Allow brings the overlays" overlays_up
cancel_overlays
check "no picture left on disk" no_picture_left

close_app
check "the app has ended" app_gone

checks_done
