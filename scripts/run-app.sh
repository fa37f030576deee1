#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference vault service on loopback with a SQLite
# file in your data directory, and opens the desktop app signed out against it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
(cd ui && npm ci --no-audit --no-fund)
scripts/build.sh build

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "There is no display to open the Orvelle window on."
  echo "Run it under a virtual display instead:  xvfb-run -a -s '-screen 0 1600x1000x24' scripts/run-app.sh"
  exit 1
fi

exec build/host/orvelle "$@"
