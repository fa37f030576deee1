#!/usr/bin/env bash
# The program on a Linux desktop, on the real binary: --help and --version without a display;
# the status icon's menu driven over D-Bus the way a tray host drives it (a mocked
# StatusNotifier watcher on a private session bus, the menu's dbusmenu Event calls); logind's
# Lock of this session (mocked on a private system bus); and in a
# Wayland session, Ctrl+Shift+K bound through a mocked GlobalShortcuts portal, or, without one,
# the X11 grab with one line on stderr.
# Usage: host_desktop_test.sh path/to/orvelle   (exit 77 = skipped: a tool is missing)
set -euo pipefail

BIN=$(realpath "$1")
source "$(dirname "$0")/session.sh"
it_enter_session host-desktop Xvfb openbox xdotool xwininfo xprop gdbus /usr/bin/python3
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || { echo "SKIP: python3-dbusmock is not installed"; exit 77; }
fail() { echo "FAIL: $*"; [[ -f $TMP/app.err ]] && sed 's/^/  app: /' "$TMP/app.err"; exit 1; }

# --- answers without a display -------------------------------------------------------------------
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" --version) || fail "--version failed"
[[ $out == "Orvelle 0.1.0" ]] || fail "--version said \"$out\""
env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" --help | grep -q "^Usage: orvelle" || fail "--help gave no usage"
pass "--version and --help answer without a display"

# --- a display, a window manager and a tray host -----------------------------------------------
it_start_display
openbox >"$TMP/openbox.log" 2>&1 &
pids+=($!)
wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  fail "openbox did not start"

WATCHER=org.kde.StatusNotifierWatcher
/usr/bin/python3 -m dbusmock $WATCHER /StatusNotifierWatcher $WATCHER >"$TMP/watcher.log" 2>&1 &
pids+=($!)
wait_until 10 gdbus introspect --session --dest $WATCHER --object-path /StatusNotifierWatcher ||
  fail "the mocked tray host did not start"
mock() { gdbus call --session --dest $WATCHER --object-path /StatusNotifierWatcher "$@" >/dev/null; }
mock --method org.freedesktop.DBus.Mock.AddMethod $WATCHER RegisterStatusNotifierItem s '' ''
mock --method org.freedesktop.DBus.Mock.AddMethod $WATCHER RegisterStatusNotifierHost s '' ''
mock --method org.freedesktop.DBus.Mock.AddProperties $WATCHER \
  "{'IsStatusNotifierHostRegistered': <true>, 'ProtocolVersion': <0>, 'RegisteredStatusNotifierItems': <@as []>}"

# logind, mocked on a private bus the program takes for the system bus, with this session.
printf '%s\n' '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"' \
  ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">' \
  "<busconfig><type>system</type><listen>unix:dir=$XDG_RUNTIME_DIR</listen><auth>EXTERNAL</auth>" \
  '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>' '</busconfig>' \
  >"$TMP/system-bus.conf"
dbus-daemon --nofork --print-address=1 --config-file="$TMP/system-bus.conf" >"$TMP/system-bus" 2>/dev/null &
pids+=($!)
wait_until 10 test -s "$TMP/system-bus" || fail "the private system bus did not start"
DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$TMP/system-bus")
export DBUS_SYSTEM_BUS_ADDRESS
/usr/bin/python3 -m dbusmock --system --template logind >"$TMP/logind.log" 2>&1 &
pids+=($!)
wait_until 30 gdbus introspect --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 ||
  fail "the mocked logind did not start: $(cat "$TMP/logind.log")"
gdbus call --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 \
  --method org.freedesktop.DBus.Mock.AddSession c7 seat0 1000 kim true >/dev/null

XDG_SESSION_ID=c7 "$BIN" >"$TMP/app.out" 2>"$TMP/app.err" &
APP=$!
pids+=($APP)

registered() {
  gdbus call --session --dest $WATCHER --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Mock.GetCalls | grep -o "RegisterStatusNotifierItem', \[<'[^']*'" |
    sed "s/.*<'//; s/'\$//" | head -1
}
has_registered() { [[ -n $(registered) ]]; }
wait_until 20 has_registered || fail "the status icon did not register with the tray host"
ITEM=$(registered)
# The icon lives on the program's own connection, which also owns the application id.
APP_BUS=com.orvelle.desktop
MENU=$(gdbus call --session --dest $APP_BUS --object-path "$ITEM" \
  --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu | sed "s/.*objectpath '\([^']*\)'.*/\1/")
[[ $MENU == /* ]] || fail "the status icon offers no menu ($MENU)"
LAYOUT=$(gdbus call --session --dest $APP_BUS --object-path "$MENU" \
  --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' '@as []')
labels=$(grep -o "'label': <'[^']*'>" <<<"$LAYOUT" | sed "s/'label': <'//; s/'>//" | paste -sd '|')
[[ $labels == "Open Orvelle|Quick search|Lock|Quit" ]] || fail "the menu holds: $labels"
pass "status icon registered at $ITEM with the menu $labels"

menu_id() { grep -o "([0-9]*, {[^}]*'label': <'$1'>" <<<"$LAYOUT" | sed 's/^(\([0-9]*\),.*/\1/'; }
click() {
  gdbus call --session --dest $APP_BUS --object-path "$MENU" --method com.canonical.dbusmenu.Event \
    "$(menu_id "$1")" clicked '<0>' 0 >/dev/null
}

find_main() { xdotool search --onlyvisible --name '^Orvelle$' | head -1; }
find_quick() { xdotool search --name '^Orvelle Quick Search$' | head -1; }
map_state() { xwininfo -id "$1" | sed -n 's/.*Map State: //p'; }
is_viewable() { [[ $(map_state "$1") == IsViewable ]]; }
is_hidden() { [[ $(map_state "$1") == IsUnMapped ]]; }

wait_until 20 find_main || fail "the main window did not appear"
MAIN=$(find_main)
QUICK=$(find_quick)
xdotool windowactivate --sync "$MAIN" 2>/dev/null || true
xdotool key alt+F4
wait_until 10 sh -c '! xdotool search --onlyvisible --name "^Orvelle\$" | grep -q .' ||
  fail "the main window did not close"
click "Open Orvelle"
wait_until 10 find_main || fail "\"Open Orvelle\" did not bring the closed main window back"
pass "\"Open Orvelle\" re-opens the closed main window"

click "Quick search"
wait_until 10 is_viewable "$QUICK" || fail "\"Quick search\" did not show the quick-search window"
pass "\"Quick search\" shows the quick-search window"

# The session locks (logind's Lock on this session's object): the program locks.
gdbus call --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1/session/c7 \
  --method org.freedesktop.login1.Session.Lock >/dev/null
wait_until 10 is_hidden "$QUICK" || fail "the session's Lock left the quick-search window up"
pass "logind's Lock of this session locks (quick search hidden)"

click "Quick search"
wait_until 10 is_viewable "$QUICK" || fail "\"Quick search\" did not show the quick-search window again"
click "Lock"
wait_until 10 is_hidden "$QUICK" || fail "\"Lock\" left the quick-search window up"
pass "\"Lock\" hides the quick-search window (the page locks on the lock-requested event)"

click "Quit"
for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP" 2>/dev/null && fail "\"Quit\" did not end the program"
wait "$APP" || fail "the program ended with status $? after \"Quit\""
pass "\"Quit\" ends the program"

# --- Wayland: the shortcut through the GlobalShortcuts portal ---------------------------------
PORTAL=org.freedesktop.portal.Desktop
"$(dirname "$0")/mock_portal.py" >"$TMP/portal.log" 2>&1 &
PORTAL_PID=$!
pids+=($PORTAL_PID)
wait_until 10 gdbus introspect --session --dest $PORTAL --object-path /org/freedesktop/portal/desktop ||
  fail "the mocked portal did not start"
portal_test() {
  gdbus call --session --dest $PORTAL --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.portal.GlobalShortcuts.Test."$1"
}
XDG_SESSION_TYPE=wayland "$BIN" >"$TMP/app.out" 2>"$TMP/app.err" &
APP=$!
pids+=($APP)
wait_until 20 sh -c "gdbus call --session --dest $PORTAL --object-path /org/freedesktop/portal/desktop \
  --method org.freedesktop.portal.GlobalShortcuts.Test.Bound | grep -q quick-search" ||
  fail "the program did not bind its shortcut through the portal"
bound=$(portal_test Bound)
grep -q "CTRL+SHIFT+k" <<<"$bound" || fail "the binding does not ask for Ctrl+Shift+K: $bound"
wait_until 20 find_quick || fail "the quick-search window does not exist"
QUICK=$(find_quick)
portal_test Press >/dev/null
wait_until 10 is_viewable "$QUICK" || fail "the portal's Activated did not show quick search"
wait_until 10 sh -c "[ \"\$(xdotool getactivewindow)\" = $QUICK ]" || fail "quick search did not take focus"
portal_test Press >/dev/null
wait_until 10 is_hidden "$QUICK" || fail "a second Activated did not hide quick search"
pass "Wayland session: Ctrl+Shift+K bound through the portal ($bound); Activated toggles quick search"
kill "$APP"; wait "$APP" 2>/dev/null || true

# Without a portal: one line on stderr, and the X11 grab still serves where it can.
kill "$PORTAL_PID"; wait "$PORTAL_PID" 2>/dev/null || true
XDG_SESSION_TYPE=wayland "$BIN" >"$TMP/app.out" 2>"$TMP/app.err" &
APP=$!
pids+=($APP)
wait_until 20 grep -q "the desktop portal cannot bind Ctrl+Shift+K" "$TMP/app.err" ||
  fail "no word on stderr about the missing portal"
[[ $(grep -c "Ctrl+Shift+K" "$TMP/app.err") == 1 ]] || fail "more than one line about the shortcut"
wait_until 20 find_quick || fail "the quick-search window does not exist"
QUICK=$(find_quick)
xdotool key ctrl+shift+k
wait_until 10 is_viewable "$QUICK" || fail "the X11 grab did not take over without the portal"
pass "Wayland session without the portal: $(grep 'Ctrl+Shift+K' "$TMP/app.err" | cut -c1-80)…; the grab took over"
