#!/usr/bin/env bash
# Builds the Debian packages from a built tree and checks them: the desktop entry and AppStream
# metadata validate, the packages hold what they should, and (as root) they install with dpkg,
# their programs start from /usr/bin, the scheme handler is registered, and they are removed
# again so later steps see the machine as before. Usage: scripts/test-packages.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
ok() { echo "ok - $*"; }
fail() { echo "FAIL: $*"; exit 1; }

desktop-file-validate packaging/desktop/com.orvelle.desktop.desktop
appstreamcli validate --no-net --pedantic packaging/desktop/com.orvelle.desktop.metainfo.xml >/dev/null ||
  appstreamcli validate --no-net packaging/desktop/com.orvelle.desktop.metainfo.xml
ok "desktop entry and AppStream metadata validate"

unit=$(mktemp -d)
trap 'rm -rf "$unit"' EXIT
if command -v systemd-analyze >/dev/null; then
  # The real binary may be missing here; verify the unit against a stand-in.
  sed 's#^ExecStart=/usr/bin/orvelle-vault-service#ExecStart=/bin/true#' \
    packaging/service/orvelle-vault-service.service >"$unit/orvelle-vault-service.service"
  SYSTEMD_LOG_LEVEL=warning systemd-analyze verify "$unit/orvelle-vault-service.service"
  ok "the systemd unit verifies"
fi

(cd "$build" && cpack -G DEB >"$unit/cpack.log" 2>&1) || { cat "$unit/cpack.log"; fail "cpack failed"; }
desktop_deb=$(ls "$build"/orvelle_*_*.deb)
service_deb=$(ls "$build"/orvelle-vault-service_*_*.deb)
contents=$(dpkg-deb -c "$desktop_deb")
for path in ./usr/bin/orvelle ./usr/share/applications/com.orvelle.desktop.desktop \
  ./usr/share/metainfo/com.orvelle.desktop.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/com.orvelle.desktop.svg \
  ./usr/share/icons/hicolor/48x48/apps/com.orvelle.desktop.png \
  ./usr/share/icons/hicolor/256x256/apps/com.orvelle.desktop.png; do
  grep -q " $path\$" <<<"$contents" || fail "$desktop_deb lacks $path"
done
contents=$(dpkg-deb -c "$service_deb")
for path in ./usr/bin/orvelle-vault-service ./usr/lib/systemd/system/orvelle-vault-service.service \
  ./etc/default/orvelle-vault-service; do
  grep -q " $path\$" <<<"$contents" || fail "$service_deb lacks $path"
done
grep -q libwebkit2gtk <<<"$(dpkg-deb -f "$desktop_deb" Depends)" || fail "orvelle declares no WebKitGTK dependency"
grep -q '^/etc/default/orvelle-vault-service$' <<<"$(dpkg-deb --ctrl-tarfile "$service_deb" | tar -xO ./conffiles)" ||
  fail "the service's options are not a conffile"
ok "$(basename "$desktop_deb") ($(du -k "$desktop_deb" | cut -f1) KiB) and $(basename "$service_deb") ($(du -k "$service_deb" | cut -f1) KiB) hold their files and declare their dependencies"

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing the packages needs root"
  exit 0
fi
if dpkg-query -W -f='${Status}' orvelle orvelle-vault-service 2>/dev/null | grep -q 'install ok'; then
  echo "SKIP: Orvelle packages are already installed on this machine; not touching them"
  exit 0
fi
remove() { dpkg --purge orvelle orvelle-vault-service >/dev/null 2>&1 || true; rm -rf "$unit"; }
trap remove EXIT
dpkg -i "$desktop_deb" "$service_deb" >"$unit/dpkg.log" 2>&1 || { cat "$unit/dpkg.log"; fail "dpkg -i failed"; }
ok "dpkg -i installs both packages"

[[ $(/usr/bin/orvelle --version) == "Orvelle 0.1.0" ]] || fail "the installed orvelle does not answer --version"
grep -q 'x-scheme-handler/orvelle=com.orvelle.desktop.desktop' /usr/share/applications/mimeinfo.cache ||
  fail "the desktop database does not name Orvelle for orvelle: links"

# The installed service starts and answers.
/usr/bin/orvelle-vault-service --listen 127.0.0.1:0 --db "$unit/vault.sqlite3" >"$unit/service.out" 2>"$unit/service.err" &
service=$!
for _ in $(seq 100); do grep -q "listening on" "$unit/service.out" && break; sleep 0.1; done
origin=$(sed -n 's/^listening on //p' "$unit/service.out")
[[ -n $origin ]] || { kill "$service"; cat "$unit/service.err"; fail "the installed service did not start"; }
curl -fsS "$origin/" >/dev/null || { kill "$service"; fail "the installed service does not answer"; }
kill "$service"
wait "$service" || true
ok "the installed orvelle-vault-service serves $origin"

# The installed program starts on a virtual display and opens its main window.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v dbus-run-session >/dev/null; then
  mkdir -p "$unit/home" "$unit/run" && chmod 700 "$unit/run"
  HOME=$unit/home XDG_RUNTIME_DIR=$unit/run NO_AT_BRIDGE=1 dbus-run-session -- sh -c '
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$XDG_RUNTIME_DIR/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$XDG_RUNTIME_DIR/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -1 "$XDG_RUNTIME_DIR/display")"
    /usr/bin/orvelle >/dev/null 2>"$XDG_RUNTIME_DIR/app.err" &
    app=$!
    status=1
    for _ in $(seq 300); do
      if xdotool search --onlyvisible --name "^Orvelle\$" >/dev/null 2>&1; then status=0; break; fi
      sleep 0.1
    done
    kill $app $xvfb 2>/dev/null; wait $app 2>/dev/null
    [ $status -eq 0 ] || cat "$XDG_RUNTIME_DIR/app.err"
    exit $status' || fail "the installed orvelle did not open its window"
  ok "the installed orvelle opens its main window"
fi
