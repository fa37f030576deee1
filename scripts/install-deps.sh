#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need.
# Idempotent: packages already present are skipped by apt-get.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config git clang libclang-rt-14-dev clang-format
  # desktop host
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libsecret-1-dev libicu-dev libx11-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev
  # reference vault service
  libboost1.81-dev libsodium-dev libsqlite3-dev libssl-dev libcbor-dev curl
  # the service on PostgreSQL: the C client library, and the server its tests start privately
  libpq-dev postgresql
  # running and testing the desktop program headless
  xvfb openbox xdotool xclip x11-utils dbus dbus-x11 libglib2.0-bin gnome-keyring webkit2gtk-driver procps
  imagemagick fonts-dejavu-core
  # host integration tests: a loopback HTTP server and the WebDriver client (with curl above)
  python3
  # Windows platform backend: mingw-w64 (POSIX threads), Wine for its tests, GoogleTest sources
  g++-mingw-w64-x86-64-posix wine64 wine googletest
  # the Linux desktop citizen: status icon, packages and their validators, scheme-handler and
  # logind/portal tests
  libayatana-appindicator3-dev librsvg2-bin desktop-file-utils appstream xdg-utils python3-dbusmock
  # UI build
  nodejs npm
  # benchmarks (bench/): HTTP load on the vault service
  wrk
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# node and npm may come from outside Debian on some machines; keep what works.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
