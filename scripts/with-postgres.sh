#!/usr/bin/env bash
# Runs a command with a private PostgreSQL cluster for the whole run, and stops it afterwards,
# also when the command fails or is interrupted. The command finds the cluster in
#   ORVELLE_TEST_POSTGRES_URL   connection URL of its `postgres` database (superuser, trust)
#   ORVELLE_TEST_POSTGRES_ROOT  a directory for further private clusters (fault tests), which
#                               are stopped here too
# Usage: scripts/with-postgres.sh COMMAND [ARGS…]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d /tmp/orvelle-pg-XXXXXX)
chmod 0755 "$root"
cleanup() {
  local pidfile
  while IFS= read -r pidfile; do
    "$here/pg-cluster.sh" stop "$(dirname "$(dirname "$pidfile")")" || true
  done < <(find "$root" -name postmaster.pid -path '*/data/*' 2>/dev/null)
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ORVELLE_TEST_POSTGRES_URL=$("$here/pg-cluster.sh" start "$root/shared")
export ORVELLE_TEST_POSTGRES_URL
export ORVELLE_TEST_POSTGRES_ROOT=$root
"$@"
