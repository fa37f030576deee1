#!/usr/bin/env bash
# Drives the real `orvelle --automation` through WebKitWebDriver under Xvfb in a private D-Bus
# session and checks the bridge end to end: identity, host commands, HTTP through libsoup against a
# loopback server (body, headers, no-body statuses, cancel, refused schemes), the clipboard, window
# control, events, the content security policy, refused navigation, and the quick-search index
# going with the main page (reload, window closed) and a copy nobody answers.
# Usage: host_bridge_test.sh path/to/orvelle   (exit 77 = skipped: a tool is missing)
set -euo pipefail

BIN=$(realpath "$1")
source "$(dirname "$0")/session.sh"
it_enter_session bridge-it Xvfb WebKitWebDriver curl python3
export ORVELLE_API_URL=http://127.0.0.1:1/api/  # the trailing slash is removed at start
fail() { echo "FAIL: $*"; [[ -f $TMP/driver.log ]] && sed 's/^/  driver: /' "$TMP/driver.log"; exit 1; }
it_start_display

# A loopback HTTP server: /text answers bytes without a type, /json answers JSON, /empty answers
# 204, /slow never answers, /events sends two server-sent events in pieces and then ends.
cat >"$TMP/server.py" <<'PY'
import http.server, sys, threading, time
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/events":
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.end_headers()
            for piece in [b": hello\r\n\r\nevent: vault-changed\r\nda", b"ta: 7\r\n\r\n",
                          b"data: " + self.headers.get("Authorization", "").encode() + b"\n\n"]:
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(0.2)
            return
        if self.path == "/slow":
            threading.Event().wait(120)
        status = 204 if self.path == "/empty" else 200
        self.send_response(status)
        self.send_header("X-Echo", self.headers.get("X-Probe", ""))
        if self.path == "/json":
            self.send_header("Content-Type", "application/json; charset=utf-8")
        self.end_headers()
        if self.path == "/json":
            self.wfile.write('{"name":"Zürich"}'.encode())
        elif status == 200:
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
