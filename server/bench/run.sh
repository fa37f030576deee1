#!/usr/bin/env bash
# Vault service benchmark on loopback, in one run: SQLite, PostgreSQL with one instance, and
# PostgreSQL with two instances sharing the database. Prints authenticated small requests per
# second (GET /api/preferences) at concurrency 1, 8 and 32, and the p50/p99 of GET
# /api/vault/items with 1,000 items, then PostgreSQL's ratios to SQLite.
# Usage: server/bench/run.sh [BUILD_DIR] [SECONDS_PER_POINT]   (defaults: build, 3)
#
# The PostgreSQL cluster is private and temporary, with fsync on and synchronous_commit off:
# the same promise as the SQLite engine (WAL, synchronous=NORMAL), where a crash may lose the
# last moment of commits but never corrupts the database.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
seconds=${2:-3}
service=$build/server/orvelle-vault-service
load=$build/server/bench/orvelle-service-load
[[ -x $service && -x $load ]] || { echo "build first: scripts/build.sh ${1:-build}" >&2; exit 1; }

work=$(mktemp -d /tmp/orvelle-bench-XXXXXX)
chmod 0755 "$work"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  "$root/scripts/pg-cluster.sh" stop "$work/pg" || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# start_service DB: starts one instance; its port lands in $port.
start_service() {
  local log=$work/service-${#pids[@]}.log
  "$service" --listen 127.0.0.1:0 --db "$1" --outbox "$work/outbox.txt" \
    --insecure-fast-hashing >"$log" 2>&1 &
  pids+=($!)
  port=
  for _ in $(seq 1 200); do
    port=$(sed -n 's#^listening on http://127.0.0.1:\([0-9]*\)$#\1#p' "$log")
    [[ -n $port ]] && return 0
    sleep 0.05
  done
  echo "the service did not start:" >&2
  cat "$log" >&2
  exit 1
}

stop_services() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  pids=()
}

measure() {  # label, ports…
  local label=$1
  shift
  local args=()
  for p in "$@"; do args+=(--port "$p"); done
  printf '%-22s\t%s\n' "$label" "$("$load" "${args[@]}" --seconds "$seconds")"
}

results=$work/results.tsv
{
  start_service "$work/vault.sqlite3"
  measure "SQLite" "$port"
  stop_services

  url=$(PG_CLUSTER_DURABLE=1 "$root/scripts/pg-cluster.sh" start "$work/pg")
  psql -q "$url" -c "CREATE DATABASE bench_one" -c "CREATE DATABASE bench_two" >/dev/null
  start_service "${url/\/postgres\?//bench_one?}"
  measure "PostgreSQL, 1 instance" "$port"
  stop_services

  start_service "${url/\/postgres\?//bench_two?}"
  first=$port
  start_service "${url/\/postgres\?//bench_two?}"
  measure "PostgreSQL, 2 instances" "$first" "$port"
  stop_services
} >"$results"

echo "Vault service on loopback, $(nproc) cores, ${seconds} s per point"
printf '%-24s %10s %10s %10s %14s %14s\n' "" "c=1 req/s" "c=8 req/s" "c=32 req/s" \
  "list p50 ms" "list p99 ms"
while IFS=$'\t' read -r label c1 c8 c32 p50 p99; do
  printf '%-24s %10s %10s %10s %14s %14s\n' "$label" "$c1" "$c8" "$c32" "$p50" "$p99"
done <"$results"
awk -F'\t' '
  NR == 1 { for (i = 2; i <= 6; i++) base[i] = $i; next }
  { printf "%-24s", $1 " / SQLite";
    for (i = 2; i <= 4; i++) printf " %9.2fx", base[i] / $i;
    for (i = 5; i <= 6; i++) printf " %13.2fx", $i / base[i];
    printf "\n" }' "$results"
echo "(ratios: how many times slower than SQLite; below 1 is faster)"
