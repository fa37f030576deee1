#!/usr/bin/env bash
# Runs a test program against a real Secret Service, isolated from the user's own keyring:
# a private D-Bus session (without service activation, so nothing starts behind the test's back)
# and HOME and the XDG directories in a temporary folder removed afterwards.
#   run_with_keyring.sh keyring  PROGRAM ARGS...  gnome-keyring unlocked on the private bus;
#                                                 its pid is in ORVELLE_TEST_KEYRING_PID
#   run_with_keyring.sh bus-only PROGRAM ARGS...  a session bus on which no keyring runs
#   run_with_keyring.sh no-bus   PROGRAM ARGS...  no session bus at all
set -euo pipefail

mode=${1:?mode: keyring, bus-only or no-bus}
shift

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-keyring.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/runtime" "$tmp/config" "$tmp/data" "$tmp/cache"
chmod 700 "$tmp/runtime"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime XDG_CONFIG_HOME=$tmp/config \
  XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# Inside the private bus: start the keyring, wait until it owns its name, run the program,
# then stop exactly that daemon.
with_keyring() {
  echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  local pid=""
  for _ in $(seq 1 100); do
    pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
      string:org.freedesktop.secrets 2>/dev/null | awk '{print $2}') || true
    [[ -n "$pid" ]] && break
    sleep 0.1
  done
  if [[ -z "$pid" ]]; then
    echo "gnome-keyring-daemon did not come up on the private bus" >&2
    return 1
  fi
  local rc=0
  ORVELLE_TEST_KEYRING_PID=$pid "$@" || rc=$?
  kill -CONT "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  return "$rc"
}
export -f with_keyring

case $mode in
  keyring) dbus-run-session --config-file="$tmp/bus.conf" -- bash -c 'with_keyring "$@"' _ "$@" ;;
  bus-only) dbus-run-session --config-file="$tmp/bus.conf" -- "$@" ;;
  no-bus) "$@" ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
