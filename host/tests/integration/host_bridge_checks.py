"""The checks of host_bridge_test.sh: one WebDriver session against `orvelle --automation`.

Usage: host_bridge_checks.py BINARY WEBDRIVER_URL LOOPBACK_ORIGIN
Prints one line per check; exits non-zero at the first failure.
"""
import base64
import json
import os
import sys
import time
import urllib.request

BINARY, DRIVER, ORIGIN = sys.argv[1:4]
session = None


def call(method, path, body=None, timeout=60):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(DRIVER + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as response:
            return json.load(response)["value"]
    except urllib.error.HTTPError as error:
        return json.load(error)["value"]


def js(expression):
    """What the expression (or its Promise) gives, or "ERR <message>" when it fails."""
    script = ("const done = arguments[0]; Promise.resolve().then(() => (%s))"
              ".then(v => done(v === undefined ? null : v), e => done('ERR ' + e.message));"
              % expression)
    return call("POST", f"/session/{session}/execute/async", {"script": script, "args": []})


def bridge(message):
    return js("window.webkit.messageHandlers.orvelle.postMessage(%s)" % json.dumps(message))


def expect(name, actual, expected):
    if actual != expected:
        print(f"FAIL: {name}: got {actual!r}, expected {expected!r}")
        sys.exit(1)
    print(f"ok - {name}")


def main():
    global session
    answer = call("POST", "/session", {"capabilities": {"alwaysMatch": {
        "webkitgtk:browserOptions": {"binary": BINARY, "args": ["--automation"]}}}}, timeout=90)
    session = answer.get("sessionId")
    expect("WebDriver session opens", bool(session), True)
    try:
        checks()
        index_goes_with_the_main_page()
    finally:
        call("DELETE", f"/session/{session}", timeout=30)


def vault_copy_is_kept_sealed_for_the_owner():
    def invoke(command, args):
        return bridge({"op": "invoke", "command": command, "args": args})
    sealed = base64.b64encode(bytes(range(256)) * 4).decode()
    expect("vault copy written", invoke("vault_cache_write", {
        "email": "jane@example.com", "sealed": sealed, "salt": "s", "kdfIterations": 600000}), None)
    expect("vault copy read back", invoke("vault_cache_read", {"email": "jane@example.com"}),
           {"sealed": sealed, "salt": "s", "kdfIterations": 600000})
    folder = os.path.join(os.environ["XDG_DATA_HOME"], "com.orvelle.desktop", "vault-copies")
    files = os.listdir(folder)
    expect("one file for the account, named without its e-mail",
           [len(files), any("jane" in name for name in files)], [1, False])
    expect("the file is the owner's only",
           oct(os.stat(os.path.join(folder, files[0])).st_mode & 0o777), "0o600")
    expect("vault copies removed", [invoke("vault_cache_remove_all", {}), os.listdir(folder)],
           [None, []])


def checks():
    handles = call("GET", f"/session/{session}/window/handles")
    expect("both windows are window handles", len(handles), 2)
    url = call("GET", f"/session/{session}/url")
    # The shell may route to "/" at once.
    expect("the session starts on the main page", url.startswith("orvelle-ui://app/"), True)

    # The service address was given with a trailing slash; the host removes it. The breach check
    # goes to the same service unless told otherwise.
    expect("hello", bridge({"op": "hello"}), {
        "label": "main", "apiUrl": "http://127.0.0.1:1/api", "websiteUrl": "http://127.0.0.1:8787",
        "breachUrl": "http://127.0.0.1:1/breach", "productName": "Orvelle", "version": "0.1.0",
        "identifier": "com.orvelle.desktop"})
    expect("unknown op", bridge({"op": "format_disk"}),
           'ERR Invalid bridge message: unknown op "format_disk"')
    expect("unknown command", bridge({"op": "invoke", "command": "nope"}),
           "ERR command nope not found")
    vault_copy_is_kept_sealed_for_the_owner()

    got = bridge({"op": "http_send", "requestId": "g", "method": "GET", "url": ORIGIN + "/text",
                  "headers": [["X-Probe", "p1"]]})
    expect("HTTP GET with headers, a body without a text type stays base64",
           [got["status"], [v for n, v in got["headers"] if n == "X-Echo"], got["body"],
            "text" in got],
           [200, ["p1"], "aGVsbG8g/w==", False])
    got = bridge({"op": "http_send", "requestId": "j", "method": "GET", "url": ORIGIN + "/json"})
    expect("a JSON body travels as text", [got["status"], got.get("text"), "body" in got],
           [200, '{"name":"Zürich"}', False])
    got = bridge({"op": "http_send", "requestId": "p", "method": "POST", "url": ORIGIN + "/echo",
                  "body": "YWJj"})
    expect("HTTP POST body round trip", [got["status"], got["body"]], [201, "Y2Jh"])
    got = bridge({"op": "http_send", "requestId": "e", "method": "GET", "url": ORIGIN + "/empty"})
    expect("204 carries no body", [got["status"], "body" in got, "text" in got], [204, False, False])
    expect("refused scheme", bridge({"op": "http_send", "requestId": "f", "method": "GET",
                                     "url": "file:///etc/passwd"}),
           'ERR Not allowed: "file:///etc/passwd" is outside the HTTP scope')
    got = bridge({"op": "http_send", "requestId": "u", "method": "GET",
                  "url": "http://127.0.0.1:1/api"})
    expect("unreachable service", got[:19], "ERR Could not conne")
    expect("cancel rejects the pending request", js("""(() => {
        const post = m => window.webkit.messageHandlers.orvelle.postMessage(m);
        const pending = post({op: 'http_send', requestId: 'slow', method: 'GET',
                              url: '%s/slow'});
        return post({op: 'http_cancel', requestId: 'slow'}).then(() => pending);
      })()""" % ORIGIN), "ERR Request cancelled")

    expect("clipboard round trip",
           [bridge({"op": "clipboard_write_text", "text": "correct horse"}),
            bridge({"op": "clipboard_read_text"})], [None, "correct horse"])
    expect("URL opener refuses other schemes",
           bridge({"op": "open_url", "url": "javascript:alert(1)"}),
           'ERR Not allowed: "javascript:alert(1)" is outside the URL opener scope')
    expect("deep links: none at start", bridge({"op": "deep_links_current"}), None)

    expect("window control of the quick-search window", [
        bridge({"op": "window", "action": "set_size", "label": "quicksearch", "width": 560,
                "height": 104}),
        bridge({"op": "window", "action": "inner_size", "label": "quicksearch"}),
        bridge({"op": "window", "action": "is_visible", "label": "quicksearch"}),
        bridge({"op": "window", "action": "title", "label": "quicksearch"}),
    ], [None, {"width": 560, "height": 104}, False, "Orvelle Quick Search"])

    expect("an event reaches the page", js("""new Promise(resolve => {
        const previous = window.__orvelleDispatch;
        window.__orvelleDispatch = e => { window.__orvelleDispatch = previous; resolve(e); };
        window.webkit.messageHandlers.orvelle.postMessage(
          {op: 'emit', event: 'ping', payload: {n: 1}, target: 'main'});
      })"""), {"event": "ping", "payload": {"n": 1}})

    expect("events wait for a page that has no receiver yet", js("""(() => {
        const previous = window.__orvelleDispatch;
        window.__orvelleDispatch = undefined;
        return window.webkit.messageHandlers.orvelle.postMessage(
            {op: 'emit', event: 'early', payload: 1, target: 'main'})
          .then(() => new Promise(resolve => {
            window.__orvelleDispatch = e => { window.__orvelleDispatch = previous; resolve(e); };
          }));
      })()"""), {"event": "early", "payload": 1})

    expect("a server-sent event stream reaches the page event by event, then says it ended",
           js("""new Promise(resolve => {
        const previous = window.__orvelleDispatch, seen = [];
        window.__orvelleDispatch = e => {
          if (e.event !== 'stream-event' && e.event !== 'stream-ended') return previous?.(e);
          seen.push(e.event === 'stream-event' ? [e.payload.event, e.payload.data] : 'ended');
          if (e.event === 'stream-ended') { window.__orvelleDispatch = previous; resolve(seen); }
        };
        window.webkit.messageHandlers.orvelle.postMessage({op: 'stream_open', streamId: 's',
            url: %s, headers: [['Authorization', 'Bearer t']]})
          .then(head => seen.push(head.status));
      })""" % json.dumps(ORIGIN + "/events")),
           [200, ["vault-changed", "7"], ["message", "Bearer t"], "ended"])

    expect("pages carry the content security policy and are secure contexts", js("""
        fetch('/index.html').then(r => [
          r.headers.get('content-security-policy').includes("script-src 'self'"),
          window.isSecureContext, typeof crypto.subtle.importKey])"""),
           [True, True, "function"])
    expect("assets carry their type; style sheets apply; routes reload", js("""Promise.all([
        fetch('/index.html'), fetch('/team/7/members'), fetch('/assets/missing.js')])
        .then(([a, b, c]) => [a.headers.get('content-type'),
          [...document.styleSheets].every(s => s.cssRules.length > 0),
          b.status, b.headers.get('content-type'), c.status])"""),
           ["text/html", True, 200, "text/html", 404])
    expect("the page cannot fetch other origins directly",
           js("fetch('%s/text').then(() => 'fetched', () => 'blocked')" % ORIGIN), "blocked")

    js("(() => { location.href = '%s/text'; return 1; })()" % ORIGIN)
    time.sleep(1)  # a navigation would have started by now; the page must still be the app's
    expect("navigation to another origin is refused",
           call("GET", f"/session/{session}/url").startswith("orvelle-ui://app/"), True)



def wait_for(what, probe, timeout=30):
    """Polls probe() until it returns a truthy value; fails the run after timeout seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            value = probe()
            if value:
                return value
        except Exception:  # noqa: BLE001 - a page that is reloading answers with errors
            pass
        time.sleep(0.2)
    print(f"FAIL: {what}: not within {timeout} s")
    sys.exit(1)


ENTRY = {"id": "41", "type": "login", "name": "Acme Mail", "subtitle": "alex@acme.example"}


def fill_index():
    bridge({"op": "invoke", "command": "quicksearch_set_index", "args": {"entries": [ENTRY]}})
    return bridge({"op": "invoke", "command": "quicksearch_search", "args": {"query": "acme"}})


def search_acme():
    return bridge({"op": "invoke", "command": "quicksearch_search", "args": {"query": "acme"}})


def page_is_ready():
    return js("document.readyState === 'complete' && !!window.webkit") is True


def index_goes_with_the_main_page():
    """The unlocked vault lives in the main page: when that page goes, its names go too."""
    handles = call("GET", f"/session/{session}/window/handles")
    main = call("GET", f"/session/{session}/window")
    quick = next(h for h in handles if h != main)

    expect("the index answers while the main page lives", fill_index(), [ENTRY])
    js("(() => { setTimeout(() => location.reload(), 50); return 1; })()")
    time.sleep(1)
    wait_for("the reloaded main page", page_is_ready)
    expect("main page reloaded: the index is empty", search_acme(), [])

    # A crashed web process is reloaded by the host the same way (a new load of the main page,
    # besides its own termination signal); WebDriver cannot follow it there, since a session ends
    # with the web process it drives. The host's unit tests hold that rule.

    expect("the index is filled once more", fill_index(), [ENTRY])
    call("DELETE", f"/session/{session}/window")  # closes the main window
    call("POST", f"/session/{session}/window", {"handle": quick})
    expect("main window closed: the quick-search page finds nothing", search_acme(), [])

    # Nobody answers a copy request now: the box says so instead of "Copying…" for ever.
    bridge({"op": "invoke", "command": "quicksearch_set_index", "args": {"entries": [ENTRY]}})
    js("""(() => {
        const input = document.querySelector('input');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        setValue.call(input, 'acme');
        input.dispatchEvent(new Event('input', {bubbles: true}));
        return 1;
      })()""")
    wait_for("the quick-search row", lambda: js(
        "document.querySelectorAll('[role=option]').length") == 1, 10)
    js("""(() => { document.querySelector('input').dispatchEvent(
        new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return 1; })()""")
    expect("a copy is asked for", js("document.body.innerText.includes('Copying…')"), True)
    wait_for("the failed copy line",
             lambda: js("document.body.innerText.includes('Could not copy that item.')"), 10)
    print("ok - a copy nobody answers ends with \"Could not copy that item.\"")


main()
print("all host bridge checks passed")
