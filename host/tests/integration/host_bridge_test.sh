#!/usr/bin/env bash
# Drives the real `orvelle --automation` through WebKitWebDriver under Xvfb in a private D-Bus
# session and checks the bridge end to end: identity, host commands, HTTP through libsoup against a
# loopback server (body, headers, no-body statuses, cancel, refused schemes), the clipboard, window
# control, events, the content security policy and refused navigation.
# Usage: host_bridge_test.sh path/to/orvelle   (exit 77 = skipped: a tool is missing)
set -euo pipefail

BIN=$(realpath "$1")
for tool in Xvfb WebKitWebDriver curl python3 dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

if [[ "${ORVELLE_IT_INNER:-}" != 1 ]]; then
  TMP=$(mktemp -d /tmp/orvelle-bridge-it.XXXXXX)
  export ORVELLE_IT_TMP=$TMP ORVELLE_IT_INNER=1
  status=0
  timeout --kill-after=10 150 dbus-run-session -- "$0" "$BIN" || status=$?
  rm -rf "$TMP"
  exit $status
fi

TMP=$ORVELLE_IT_TMP
export HOME=$TMP/home XDG_DATA_HOME=$TMP/home/data XDG_CACHE_HOME=$TMP/home/cache \
  XDG_CONFIG_HOME=$TMP/home/config XDG_RUNTIME_DIR=$TMP/run NO_AT_BRIDGE=1 \
  ORVELLE_API_URL=http://127.0.0.1:1/api
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [[ -f $TMP/driver.log ]] && sed 's/^/  driver: /' "$TMP/driver.log"; exit 1; }
pass() { echo "ok - $*"; }
wait_until() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$TMP/display" 2>"$TMP/xvfb.err" &
pids+=($!)
wait_until 10 test -s "$TMP/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$TMP/display")"

# A loopback HTTP server: /text answers a body, /empty answers 204, /slow never answers.
cat >"$TMP/server.py" <<'PY'
import http.server, sys, threading
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/slow":
            threading.Event().wait(120)
        status = 204 if self.path == "/empty" else 200
        self.send_response(status)
        self.send_header("X-Echo", self.headers.get("X-Probe", ""))
        self.end_headers()
        if status == 200:
            self.wfile.write(b"hello \xff")
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        self.send_response(201)
        self.end_headers()
        self.wfile.write(body[::-1])
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$TMP/server.py" >"$TMP/port" &
pids+=($!)
wait_until 10 test -s "$TMP/port" || fail "the loopback server did not start"
ORIGIN="http://127.0.0.1:$(head -1 "$TMP/port")"

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
WebKitWebDriver --port="$PORT" >"$TMP/driver.log" 2>&1 &
pids+=($!)
WD="http://127.0.0.1:$PORT"
wait_until 10 curl -s "$WD/status" || fail "WebKitWebDriver did not start"

python3 "$(dirname "$0")/host_bridge_checks.py" "$BIN" "$WD" "$ORIGIN" || fail "bridge checks failed"
