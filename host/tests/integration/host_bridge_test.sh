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
SESSION=""
cleanup() {
  [[ -n $SESSION ]] && curl -s -m 10 -X DELETE "$WD/session/$SESSION" >/dev/null 2>&1 || true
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

json_get() { python3 -c 'import json,sys; v=json.load(sys.stdin)["value"]; print(eval(sys.argv[1]))' "$1"; }
SESSION=$(curl -s -m 60 -X POST "$WD/session" -H 'Content-Type: application/json' -d "{
  \"capabilities\": {\"alwaysMatch\": {\"webkitgtk:browserOptions\": {
    \"binary\": \"$BIN\", \"args\": [\"--automation\"]}}}}" | json_get 'v["sessionId"]') ||
  fail "no WebDriver session"
pass "WebDriver session $SESSION"

handles=$(curl -s "$WD/session/$SESSION/window/handles" | json_get '" ".join(v)')
(($(wc -w <<<"$handles") == 2)) || fail "expected two window handles, got: $handles"
url=$(curl -s "$WD/session/$SESSION/url" | json_get v)
[[ $url == orvelle-ui://app/* ]] ||  # the shell may route to "/" at once
  fail "the session does not start on the main page: $url"
pass "both windows are window handles; the session starts on the main page ($url)"

# js EXPRESSION → prints the JSON of what the expression (or its Promise) gives, or
# "ERR <message>" when it fails. bridge MESSAGE → the host's answer to one bridge message.
js() {
  local script="const done = arguments[0];
    Promise.resolve().then(() => $1)
      .then(v => done(JSON.stringify(v)), e => done('ERR ' + e.message));"
  curl -s -m 60 -X POST "$WD/session/$SESSION/execute/async" -H 'Content-Type: application/json' \
    -d "$(python3 -c 'import json,sys; print(json.dumps({"script": sys.argv[1], "args": []}))' "$script")" |
    json_get v
}
bridge() { js "window.webkit.messageHandlers.orvelle.postMessage($1)"; }
expect() {  # expect NAME ACTUAL EXPECTED
  [[ "$2" == "$3" ]] || fail "$1: got [$2], expected [$3]"
  pass "$1"
}
# Compares JSON answers by value, so key order does not matter.
expect_json() {
  python3 -c 'import json,sys; sys.exit(json.loads(sys.argv[1]) != json.loads(sys.argv[2]))' "$2" "$3" ||
    fail "$1: got [$2], expected [$3]"
  pass "$1"
}

expect_json "hello" "$(bridge '{op: "hello"}')" \
  '{"label":"main","apiUrl":"http://127.0.0.1:1/api","websiteUrl":"http://127.0.0.1:8787",
    "breachUrl":"http://127.0.0.1:8787/breach","productName":"Orvelle","version":"0.1.0",
    "identifier":"com.orvelle.desktop"}'
expect "unknown op" "$(bridge '{op: "format_disk"}')" 'ERR Invalid bridge message: unknown op "format_disk"'
expect "unknown command" "$(bridge '{op: "invoke", command: "nope"}')" "ERR command nope not found"

expect_json "HTTP GET with headers, base64 body" \
  "$(bridge "{op: 'http_send', requestId: 'g', method: 'GET', url: '$ORIGIN/text',
             headers: [['X-Probe', 'p1']]}" | python3 -c '
import json,sys; r=json.loads(sys.stdin.read())
print(json.dumps([r["status"], [v for n,v in r["headers"] if n=="X-Echo"], r["body"]]))')" \
  '[200, ["p1"], "aGVsbG8g/w=="]'
expect_json "HTTP POST body round trip" \
  "$(bridge "{op: 'http_send', requestId: 'p', method: 'POST', url: '$ORIGIN/echo', body: 'YWJj'}" |
    python3 -c 'import json,sys; r=json.loads(sys.stdin.read()); print(json.dumps([r["status"], r["body"]]))')" \
  '[201, "Y2Jh"]'
expect "204 carries no body" \
  "$(bridge "{op: 'http_send', requestId: 'e', method: 'GET', url: '$ORIGIN/empty'}" |
    python3 -c 'import json,sys; r=json.loads(sys.stdin.read()); print(r["status"], "body" in r)')" \
  "204 False"
expect "refused scheme" "$(bridge '{op: "http_send", requestId: "f", method: "GET", url: "file:///etc/passwd"}')" \
  'ERR Not allowed: "file:///etc/passwd" is outside the HTTP scope'
expect "unreachable service" \
  "$(bridge '{op: "http_send", requestId: "u", method: "GET", url: "http://127.0.0.1:1/api"}' | cut -c1-19)" \
  "ERR Could not conne"
expect "cancel rejects the pending request" "$(js "(() => {
    const pending = window.webkit.messageHandlers.orvelle.postMessage(
      {op: 'http_send', requestId: 'slow', method: 'GET', url: '$ORIGIN/slow'});
    return window.webkit.messageHandlers.orvelle.postMessage({op: 'http_cancel', requestId: 'slow'})
      .then(() => pending);
  })()")" "ERR Request cancelled"

expect "clipboard round trip" \
  "$(bridge '{op: "clipboard_write_text", text: "correct horse"}')$(bridge '{op: "clipboard_read_text"}')" \
  'null"correct horse"'
expect "URL opener refuses other schemes" "$(bridge '{op: "open_url", url: "javascript:alert(1)"}')" \
  'ERR Not allowed: "javascript:alert(1)" is outside the URL opener scope'
expect "deep links: none at start" "$(bridge '{op: "deep_links_current"}')" "null"

expect_json "window control of the quick-search window" \
  "[$(bridge '{op: "window", action: "set_size", label: "quicksearch", width: 560, height: 104}'),
    $(bridge '{op: "window", action: "inner_size", label: "quicksearch"}'),
    $(bridge '{op: "window", action: "is_visible", label: "quicksearch"}'),
    $(bridge '{op: "window", action: "title", label: "quicksearch"}')]" \
  '[null, {"width": 560, "height": 104}, false, "Orvelle Quick Search"]'

expect "an event reaches the page" "$(js "(() => new Promise(resolve => {
    window.__orvelleDispatch = e => resolve(JSON.stringify(e));
    window.webkit.messageHandlers.orvelle.postMessage(
      {op: 'emit', event: 'ping', payload: {n: 1}, target: 'main'});
  }))()")" '"{\"event\":\"ping\",\"payload\":{\"n\":1}}"'

expect "pages carry the content security policy" "$(js "fetch('/index.html').then(r =>
    r.headers.get('content-security-policy').includes(\"script-src 'self'\") && window.isSecureContext
    && typeof crypto.subtle.importKey)")" '"function"'
expect "assets carry their type; style sheets apply; routes reload" "$(js "Promise.all([
    fetch('/index.html'), fetch('/team/7/members'), fetch('/assets/missing.js')]).then(([a, b, c]) =>
    [a.headers.get('content-type'), [...document.styleSheets].every(s => s.cssRules.length > 0),
     b.status, b.headers.get('content-type'), c.status])")" \
  '["text/html",true,200,"text/html",404]'
expect "the page cannot fetch other origins directly" \
  "$(js "fetch('$ORIGIN/text').then(() => 'fetched', () => 'blocked')")" '"blocked"'

curl -s -m 20 -X POST "$WD/session/$SESSION/execute/sync" -H 'Content-Type: application/json' \
  -d "{\"script\": \"location.href = '$ORIGIN/text'; return 1\", \"args\": []}" >/dev/null
sleep 1  # give a navigation the chance to happen; the check below must still see the app page
expect "navigation to another origin is refused" \
  "$(curl -s "$WD/session/$SESSION/url" | json_get v | cut -c1-17)" "orvelle-ui://app/"

echo "all host bridge checks passed"
