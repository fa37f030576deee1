#!/usr/bin/env bash
# Vault service under concurrency, measured with wrk on loopback, every figure beside the floor
# measured in the same run: the floor is a request the service answers 404 without touching the
# database (the HTTP layer alone).
#   - authenticated small reads (GET /api/preferences) per second at 8 connections, and their
#     ratio to the 404 floor (target ≥ 0.6);
#   - GET /api/vault/items with 1,000 items at 8 connections: p50 and p99 (target p50 ≤ 20 ms),
#     beside a second floor: a bare server (bench/static_answer.c) sending a body of the same size
#     from memory, the cost of moving that many bytes through loopback and wrk on this machine.
# Usage: bench/service.sh [SERVICE_BINARY or BUILD_DIR] [SECONDS_PER_POINT] [DATABASE]
#   (defaults: build, 5, a throwaway SQLite file; a postgresql:// URL measures PostgreSQL)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-build}
seconds=${2:-5}
[[ $target = /* ]] || target=$root/$target
service=$target
[[ -d $target ]] && service=$target/server/orvelle-vault-service
[[ -x $service ]] || { echo "no service binary at $service (build first)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
command -v cc >/dev/null || { echo "a C compiler is missing (for the static floor)" >&2; exit 1; }

work=$(mktemp -d /tmp/orvelle-service-bench-XXXXXX)
database=${3:-$work/vault.sqlite3}
pid= static_pid=
cleanup() {
  [[ -n $pid ]] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [[ -n $static_pid ]] && { kill "$static_pid" 2>/dev/null || true; wait "$static_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$service" --listen 127.0.0.1:0 --db "$database" --outbox "$work/outbox.txt" \
  --insecure-fast-hashing >"$work/service.log" 2>&1 &
pid=$!
port=
for _ in $(seq 1 200); do
  port=$(sed -n 's#^listening on http://127.0.0.1:\([0-9]*\)$#\1#p' "$work/service.log")
  [[ -n $port ]] && break
  sleep 0.05
done
[[ -n $port ]] || { cat "$work/service.log" >&2; exit 1; }

# An account with 1,000 items of a realistic sealed size; prints the session token.
token=$(python3 - "$port" <<'PY'
import base64, http.client, json, os, sys
conn = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
def send(method, path, body, token=None):
    headers = {"Content-Type": "application/json"}
    if token: headers["Authorization"] = "Bearer " + token
    conn.request(method, path, json.dumps(body), headers)
    response = conn.getresponse()
    data = response.read()
    if response.status >= 300: sys.exit(f"{method} {path}: {response.status} {data!r}")
    return json.loads(data) if data else None
b64 = lambda n: base64.b64encode(os.urandom(n)).decode()
email = f"bench-{os.urandom(4).hex()}@example.com"
key = b64(32)
send("POST", "/api/auth/register",
     {"email": email, "salt": "bench salt", "kdf_iterations": 600000, "auth_key_hash": key})
token = send("POST", "/api/auth/login", {"email": email, "auth_key_hash": key})["token"]
for _ in range(1000):
    send("POST", "/api/vault/items", {"type": "login", "ciphertext": b64(600), "iv": b64(12)}, token)
print(token)
PY
)

base=http://127.0.0.1:$port
auth="Authorization: Bearer $token"

# The second floor: the same number of bytes as the list's answer, with no service work at all.
list_bytes=$(curl -s -o /dev/null -w '%{size_download}' -H "$auth" "$base/api/vault/items")
cc -O2 -pthread -o "$work/static_answer" "$root/bench/static_answer.c"
"$work/static_answer" "$list_bytes" >"$work/static.log" 2>&1 &
static_pid=$!
static_port=
for _ in $(seq 1 100); do
  static_port=$(sed -n 's#^listening on port \([0-9]*\)$#\1#p' "$work/static.log")
  [[ -n $static_port ]] && break
  sleep 0.05
done
[[ -n $static_port ]] || { cat "$work/static.log" >&2; exit 1; }
# wrk's figures: requests per second, p50 and p99 in milliseconds.
run() {  # connections, path or full address, [header]
  local out address=$2
  [[ $address == http* ]] || address=$base$address
  out=$(wrk -t2 -c"$1" -d"${seconds}s" --latency ${3:+-H "$3"} "$address")
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; return v * 1000 }
    /Requests\/sec/ { rps = $2 }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    /Non-2xx/ { bad = $NF }
    END { printf "%.0f %.2f %.2f %s\n", rps, p50, p99, bad + 0 }' <<<"$out"
}

# Three rounds, floor and reads interleaved, so that load from elsewhere on the machine falls on
# both alike; each figure is the median of its rounds.
floors=() auths=() statics=() lists=()
for _ in 1 2 3; do
  floors+=("$(run 8 /api/bench-floor-404)")
  auths+=("$(run 8 /api/preferences "$auth")")
  statics+=("$(run 8 "http://127.0.0.1:$static_port/")")
  lists+=("$(run 8 /api/vault/items "$auth")")
done
median() {  # prints the middle line of three by the first field
  printf '%s\n' "$@" | sort -n | sed -n 2p
}
read -r floor_rps floor_p50 _ _ <<<"$(median "${floors[@]}")"
read -r auth_rps auth_p50 _ auth_bad <<<"$(median "${auths[@]}")"
read -r static_rps static_p50 static_p99 _ <<<"$(median "${statics[@]}")"
read -r list_rps list_p50 list_p99 list_bad <<<"$(median "${lists[@]}")"
(( auth_bad == 0 && list_bad == 0 )) || echo "warning: some answers were not 2xx" >&2

engine=SQLite
[[ $database == postgres* ]] && engine=PostgreSQL
echo "Vault service ($engine) on loopback, $(nproc) cores, 8 connections, median of 3 × ${seconds} s," \
  "load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-34s %10s %10s %s\n' "" "req/s" "p50 ms" "ratio to floor"
printf '%-34s %10s %10s %s\n' "404 floor" "$floor_rps" "$floor_p50" "1.00"
printf '%-34s %10s %10s %.2f (target ≥ 0.60)\n' "authenticated read (preferences)" \
  "$auth_rps" "$auth_p50" "$(awk -v a="$auth_rps" -v f="$floor_rps" 'BEGIN { print a / f }')"
printf '%-34s %10s %10s p99 %s ms\n' "static answer, $list_bytes bytes" \
  "$static_rps" "$static_p50" "$static_p99"
printf '%-34s %10s %10s p99 %s ms (target p50 ≤ 20 ms; %.1f × the static answer)\n' \
  "item list, 1,000 items" "$list_rps" "$list_p50" "$list_p99" \
  "$(awk -v l="$list_p50" -v s="$static_p50" 'BEGIN { print (s > 0 ? l / s : 0) }')"
