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

service_bin=build/server/orvelle-vault-service
address=127.0.0.1:8787
base="http://${address}"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/orvelle-vault-service"
db="${data_dir}/vault.sqlite3"
mkdir -p "$data_dir"
chmod 700 "$data_dir"

service_pid=""
stop_service() {
  if [[ -n "$service_pid" ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT

answers() { curl -fsS -o /dev/null --max-time 2 "${base}/" 2>/dev/null; }

if answers; then
  echo "A vault service already answers at ${base}; using it."
else
  "$service_bin" --listen "$address" --db "$db" >>"${data_dir}/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 1 50); do
    answers && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "The vault service did not start; see ${data_dir}/service.log" >&2
      service_pid=""
      exit 1
    fi
    sleep 0.2
  done
  echo "Vault service started at ${base} (database ${db}, log ${data_dir}/service.log)."
fi

cat <<INFO

To create your first account, either open the sign-up page in a browser:
    ${base}/signup
(the verification link is written to ${data_dir}/outbox.txt), or run:
    ${service_bin} create-account --email you@example.com --password-stdin --verified --db "${db}"
and type the master password when asked.

INFO

export ORVELLE_API_URL="${base}/api"
export ORVELLE_WEBSITE_URL="${base}"
export ORVELLE_BREACH_URL="${base}/breach"
build/host/orvelle "$@"
