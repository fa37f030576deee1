# Shared set-up for the host's integration scripts, sourced by each of them:
#   it_enter_session NAME TOOL…  — skips (exit 77) when a tool is missing, then runs the calling
#       script again inside a private D-Bus session, bounded in time, with HOME and the XDG
#       directories in a temporary folder ($TMP) that is removed afterwards;
#   it_start_display             — a virtual screen for this run, exported as DISPLAY;
#   pids+=(PID)                  — processes stopped by pid when the script ends;
#   pass TEXT, wait_until SECONDS COMMAND…
# The caller defines fail() (it knows which log explains a failure).

it_enter_session() {
  local name=$1 tool status=0
  shift
  for tool in "$@" dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  if [[ "${ORVELLE_IT_INNER:-}" != 1 ]]; then
    TMP=$(mktemp -d "/tmp/orvelle-$name.XXXXXX")
    export ORVELLE_IT_TMP=$TMP ORVELLE_IT_INNER=1
    # Bounded even if something hangs; the inner run cleans up its own processes by pid.
    timeout --kill-after=10 150 dbus-run-session -- "$0" "$BIN" || status=$?
    rm -rf "$TMP"
    exit $status
  fi
  TMP=$ORVELLE_IT_TMP
  export HOME=$TMP/home XDG_DATA_HOME=$TMP/home/data XDG_CACHE_HOME=$TMP/home/cache \
    XDG_CONFIG_HOME=$TMP/home/config XDG_RUNTIME_DIR=$TMP/run NO_AT_BRIDGE=1
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  pids=()
  trap it_stop_processes EXIT
}

# Newest first, then waits for each and forces the ones that do not go.
it_stop_processes() {
  local pid i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
}

pass() { echo "ok - $*"; }

# wait_until SECONDS COMMAND…: polls until the command succeeds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

it_start_display() {
  Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$TMP/display" 2>"$TMP/xvfb.err" &
  pids+=($!)
  wait_until 10 test -s "$TMP/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$TMP/display")"
}
