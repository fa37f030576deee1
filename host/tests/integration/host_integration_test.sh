#!/usr/bin/env bash
# Starts the real `orvelle` binary under Xvfb + openbox in a private D-Bus session, with HOME and
# the XDG directories in a temporary folder, and checks the windows, the Ctrl+Shift+K toggle, the
# focus-loss rule, closing the main window, the single-instance hand-over and start failures
# (no display, unsafe service addresses).
# Usage: host_integration_test.sh path/to/orvelle   (exit 77 = skipped: a tool is missing)
set -euo pipefail

BIN=$(realpath "$1")
source "$(dirname "$0")/session.sh"
it_enter_session host-it Xvfb openbox xdotool xwininfo xprop
fail() { echo "FAIL: $*"; [[ -f $TMP/app.err ]] && sed 's/^/  app: /' "$TMP/app.err"; exit 1; }

# --- no display: the start fails with the error text --------------------------------------------
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" >"$TMP/nodisplay.out" 2>"$TMP/nodisplay.err"
code=$?
set -e
((code != 0)) || fail "start without a display exited 0"
grep -q "^error while running Orvelle desktop" "$TMP/nodisplay.err" ||
  fail "start without a display did not say why: $(cat "$TMP/nodisplay.err")"
pass "no display: exit $code, $(head -1 "$TMP/nodisplay.err")"

# --- unsafe service addresses: refused before anything starts ------------------------------------
for unsafe in ORVELLE_API_URL=http://vault.example/api ORVELLE_WEBSITE_URL=ftp://www.example \
  ORVELLE_BREACH_URL=http://192.168.1.5/range; do
  set +e
  env "$unsafe" "$BIN" >"$TMP/unsafe.out" 2>"$TMP/unsafe.err"
  code=$?
  set -e
  variable=${unsafe%%=*}
  ((code == 1)) || fail "$unsafe: exit $code"
  [[ $(wc -l <"$TMP/unsafe.err") == 1 ]] && grep -q "^error while running Orvelle desktop: $variable .*https://" "$TMP/unsafe.err" ||
    fail "$unsafe: stderr was: $(cat "$TMP/unsafe.err")"
done
pass "unsafe address: exit 1, $(cat "$TMP/unsafe.err")"

# --- a virtual screen with a window manager ------------------------------------------------------
it_start_display
openbox >"$TMP/openbox.log" 2>&1 &
pids+=($!)
wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  fail "openbox did not start"

# No system bus here, whatever the machine has: the start says once what still locks the vault.
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$TMP/no-system-bus "$BIN" >"$TMP/app.out" 2>"$TMP/app.err" &
APP=$!
pids+=($APP)

find_main() { xdotool search --onlyvisible --name '^Orvelle$' | head -1; }
find_quick() { xdotool search --name '^Orvelle Quick Search$' | head -1; }
map_state() { xwininfo -id "$1" | sed -n 's/.*Map State: //p'; }
is_viewable() { [[ $(map_state "$1") == IsViewable ]]; }
is_hidden() { [[ $(map_state "$1") == IsUnMapped ]]; }
is_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
  /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'; }

wait_until 20 find_main || fail "the main window did not appear"
wait_until 10 find_quick || fail "the quick-search window does not exist"
MAIN=$(find_main)
wait_until 10 grep -q "Orvelle-Message:.*It still locks after inactivity" "$TMP/app.err" ||
  fail "a start without a system bus did not say what still locks: $(cat "$TMP/app.err")"
[[ $(grep -c "system bus" "$TMP/app.err") == 1 ]] || fail "the missing system bus was told more than once"
pass "no system bus: one notice of what still locks the vault"
QUICK=$(find_quick)

read -r _ _ w h <<<"$(geometry "$MAIN")"
[[ "$w x $h" == "1080 x 720" ]] || fail "main window is $w x $h"
xprop -id "$MAIN" WM_NORMAL_HINTS | grep -q "minimum size: 760 by 520" || fail "main window has no 760x520 minimum"
pass "main window \"Orvelle\" 1080 x 720, minimum 760 x 520"

read -r _ _ w h <<<"$(geometry "$QUICK")"
[[ "$w x $h" == "560 x 52" ]] || fail "quick-search window is $w x $h"
is_hidden "$QUICK" || fail "quick-search window is not hidden at start"
pass "quick-search window \"Orvelle Quick Search\" 560 x 52, hidden at start"

# --- the shortcut toggles ------------------------------------------------------------------------
# The grab is taken right after the windows are created; retry the first press until it lands.
wait_until 20 sh -c "xdotool key ctrl+shift+k; sleep 0.5; xwininfo -id $QUICK | grep -q IsViewable" ||
  fail "Ctrl+Shift+K did not show the quick-search window"
wait_until 10 is_active "$QUICK" || fail "the quick-search window did not get focus"
read -r x y w h <<<"$(geometry "$QUICK")"
((x >= 510 && x <= 530 && y >= 440 && y <= 490)) || fail "quick-search window not centred: at $x,$y"
state=$(xprop -id "$QUICK" _NET_WM_STATE)
[[ $state == *_NET_WM_STATE_ABOVE* && $state == *_NET_WM_STATE_SKIP_TASKBAR* ]] ||
  fail "quick-search window state: $state"
xprop -id "$QUICK" _MOTIF_WM_HINTS | grep -q "=" || fail "quick-search window has a frame"
pass "press 1: shown centred at $x,$y, focused, above, not in the taskbar, frameless"

xdotool key ctrl+shift+k
wait_until 10 is_hidden "$QUICK" || fail "second press did not hide the quick-search window"
pass "press 2: hidden"

xdotool key ctrl+shift+k
wait_until 10 is_viewable "$QUICK" || fail "third press did not show the quick-search window"
wait_until 10 is_active "$QUICK" || fail "third press did not focus the quick-search window"
pass "press 3: shown and focused again"

# The quick-search view is related to the main one: both pages share one web process. Its page
# loads a moment after the main page, or when the window is first shown: by now it has.
wait_until 20 pgrep -P "$APP" -f WebKitWebProcess || fail "no web process"
web_processes=$(pgrep -P "$APP" -c -f WebKitWebProcess || true)
((web_processes == 1)) || fail "$web_processes web processes for two windows"
pass "both pages share one web process"

# --- focus loss hides it -------------------------------------------------------------------------
# The window manager may drop an activation that arrives while it is still settling the last one:
# ask again until the main window is active, then the quick-search window must have hidden.
wait_until 10 sh -c "xdotool windowactivate $MAIN; sleep 0.3; [ \"\$(xdotool getactivewindow)\" = $MAIN ]" ||
  fail "the main window could not be activated"
wait_until 10 is_hidden "$QUICK" || fail "focusing the main window did not hide the quick-search window"
pass "focusing the main window hides the quick-search window"

if [[ -n "${ORVELLE_SCREENSHOT:-}" ]] && command -v import >/dev/null; then
  import -window root "$ORVELLE_SCREENSHOT" && echo "screenshot: $ORVELLE_SCREENSHOT"
fi

# --- closing the main window keeps the process and the shortcut ---------------------------------
wait_until 10 is_active "$MAIN" || fail "the main window did not take focus"
xdotool key alt+F4
wait_until 10 sh -c '! xdotool search --onlyvisible --name "^Orvelle\$" | grep -q .' ||
  fail "the main window did not close"
kill -0 "$APP" 2>/dev/null || fail "the process ended when the main window closed"
xdotool key ctrl+shift+k
wait_until 10 is_viewable "$QUICK" || fail "the shortcut stopped working after the main window closed"
pass "main window closed: process running, Ctrl+Shift+K still shows the quick-search window"

# --- the lock keys do not defeat the shortcut -----------------------------------------------------
wait_until 10 is_active "$QUICK" || fail "the quick-search window is not focused"
xdotool key Caps_Lock ctrl+shift+k Caps_Lock
wait_until 10 is_hidden "$QUICK" || fail "Ctrl+Shift+K with Caps Lock on did not hide the window"
xdotool key Num_Lock ctrl+shift+k Num_Lock
wait_until 10 is_viewable "$QUICK" || fail "Ctrl+Shift+K with Num Lock on did not show the window"
pass "Ctrl+Shift+K works with Caps Lock and with Num Lock on"

# --- a second start hands its link over and exits 0 ----------------------------------------------
timeout 20 "$BIN" orvelle://settings >"$TMP/second.out" 2>"$TMP/second.err" ||
  fail "second start exited $?: $(cat "$TMP/second.err")"
wait_until 20 find_main || fail "the link did not bring the main window back"
kill -0 "$APP" 2>/dev/null || fail "the first instance ended"
pass "second start with orvelle://settings exited 0; the running instance shows its main window"

# --- shortcut taken by another program: start anyway, say so -------------------------------------
# A process that cannot reach the session bus runs as its own instance instead of handing over,
# while the first one still holds the key on the same display.
DBUS_SESSION_BUS_ADDRESS=unix:path=$TMP/no-bus "$BIN" >"$TMP/other.out" 2>"$TMP/other.err" &
OTHER=$!
pids+=($OTHER)
wait_until 20 grep -q "quick-search shortcut Ctrl+Shift+K is unavailable" "$TMP/other.err" ||
  fail "a start without the shortcut did not say so: $(cat "$TMP/other.err")"
kill -0 "$OTHER" 2>/dev/null || fail "a start without the shortcut did not keep running"
pass "shortcut held elsewhere: started anyway: $(grep unavailable "$TMP/other.err")"

echo "all host integration checks passed"
