#!/usr/bin/env bash
# One headless Wine session for the Windows tests: a temporary WINEPREFIX booted once, kept
# alive by a persistent wineserver, and a private Xvfb (Wine's clipboard, windows and hot keys
# need a display). Nothing of the user's own Wine or display is touched.
#   wine_session.sh start STATE      boots the session; STATE is a file naming it
#   wine_session.sh run STATE PROG…  runs a Windows program in it, with its exit status
#   wine_session.sh stop STATE       stops the wineserver and Xvfb it started, removes the prefix
set -euo pipefail

mode=${1:?mode: start, run or stop}
state=${2:?state file}
shift 2

# $1: the session folder. Wine sees only it: HOME and the XDG folders too, so nothing (menu
# entries, MIME types) lands in the user's own.
quiet_wine_env() {
  export WINEDEBUG=-all WINEARCH=win64 WINEPREFIX=$1/prefix
  # No Mono or Gecko installers (dialogs, downloads) while the prefix boots, no menu entries.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export HOME=$1/home XDG_DATA_HOME=$1/data XDG_CONFIG_HOME=$1/config XDG_CACHE_HOME=$1/cache
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
}

stop_session() {
  [[ -f "$state" ]] || return 0
  # shellcheck disable=SC1090
  source "$state"
  quiet_wine_env "$ORVELLE_WINE_DIR"
  wineserver -k 2>/dev/null || true
  for _ in $(seq 1 50); do
    wineserver -k 2>/dev/null || break
    sleep 0.1
  done
  if [[ -n "${ORVELLE_WINE_XVFB_PID:-}" ]]; then kill "$ORVELLE_WINE_XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$ORVELLE_WINE_DIR"
  rm -f "$state"
}

case $mode in
  start)
    stop_session  # what an interrupted earlier run left behind
    dir=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-wine.XXXXXX")
    exec 3>"$dir/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 >"$dir/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    {
      echo "ORVELLE_WINE_DIR=$dir"
      echo "ORVELLE_WINE_XVFB_PID=$xvfb"
    } >"$state"
    for _ in $(seq 1 100); do [[ -s "$dir/display" ]] && break; sleep 0.1; done
    if [[ ! -s "$dir/display" ]]; then
      echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
      stop_session
      exit 1
    fi
    echo "ORVELLE_WINE_DISPLAY=:$(cat "$dir/display")" >>"$state"
    quiet_wine_env "$dir"
    export DISPLAY=:$(cat "$dir/display")
    started=$(date +%s)
    mkdir -p "$WINEPREFIX"
    # Detached from our output: ctest waits for every holder of the test's pipes to exit.
    wineserver -p >"$dir/wineserver.log" 2>&1 </dev/null
    if ! wine wineboot --init >"$dir/boot.log" 2>&1; then
      echo "wineboot failed:" >&2
      cat "$dir/boot.log" >&2
      stop_session
      exit 1
    fi
    # wineboot returns before the prefix's first-run work has finished.
    wine cmd /c exit 0 >/dev/null 2>&1 || true
    echo "Wine prefix booted in $(($(date +%s) - started)) s: $WINEPREFIX on display $DISPLAY"
    ;;
  run)
    if [[ ! -f "$state" ]]; then
      echo "no Wine session: run the windows_wine_start test first (ctest fixture wine)" >&2
      exit 1
    fi
    # shellcheck disable=SC1090
    source "$state"
    quiet_wine_env "$ORVELLE_WINE_DIR"
    export DISPLAY=$ORVELLE_WINE_DISPLAY
    exec wine "$@"
    ;;
  stop)
    stop_session
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
