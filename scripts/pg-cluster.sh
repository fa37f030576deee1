#!/usr/bin/env bash
# A private PostgreSQL cluster for tests and benchmarks: no system service, no TCP port.
#   scripts/pg-cluster.sh start DIR   initdb into DIR/data (first time), start the server with
#                                     its socket in DIR, print the connection URL of the
#                                     `postgres` database
#   scripts/pg-cluster.sh stop DIR    stop the server by the pid in DIR/data/postmaster.pid
# PostgreSQL refuses to run as root, so under root the cluster belongs to `nobody`.
# PG_CLUSTER_DURABLE=1 keeps fsync on (benchmarks); tests run without it.
set -euo pipefail

command=${1:?usage: pg-cluster.sh start|stop DIR}
dir=${2:?usage: pg-cluster.sh start|stop DIR}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
[[ -x "$bindir/initdb" ]] || bindir=$(dirname "$(command -v initdb || echo /usr/bin/initdb)")

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u nobody -- "$@"; else "$@"; fi
}

case $command in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [[ $(id -u) -eq 0 ]]; then chown nobody: "$dir"; fi
  chmod 0755 "$dir"
  if [[ ! -f "$dir/data/PG_VERSION" ]]; then
    as_owner "$bindir/initdb" -D "$dir/data" -U orvelle --auth=trust -E UTF8 --no-locale \
      --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  fi
  settings=(-c listen_addresses= -c "unix_socket_directories=$dir" -c port=5432
    -c max_connections=300 -c shared_buffers=64MB)
  if [[ "${PG_CLUSTER_DURABLE:-0}" != 1 ]]; then
    settings+=(-c fsync=off -c synchronous_commit=off -c full_page_writes=off)
  fi
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "${settings[*]}" start >/dev/null || { tail -n 20 "$dir/server.log" >&2; exit 1; }
  echo "postgresql://orvelle@/postgres?host=$dir"
  ;;
stop)
  pidfile="$dir/data/postmaster.pid"
  [[ -f "$pidfile" ]] || exit 0
  pid=$(head -n 1 "$pidfile")
  kill -INT "$pid" 2>/dev/null || exit 0
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || exit 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  ;;
*)
  echo "usage: pg-cluster.sh start|stop DIR" >&2
  exit 2
  ;;
esac
