#!/usr/bin/env bash
# The desktop program measured under Xvfb through WebKitWebDriver against the reference service
# on loopback, every figure beside a floor window (GTK + one WebKitWebView on a blank page) built
# here and measured in the same run. See bench/README.md.
# Usage: bench/app/run.sh [BUILD_DIR]   (default: build)
#   BENCH_ROUNDS (default 3) interleaved rounds; BENCH_USE_MINUTES (default 2; 10 for the full
#   memory-growth figure, 0 to skip) of use for memory growth; BENCH_COMPARE=BINARY measures a
#   second build of the program in the same rounds (before and after a change).
#   BENCH_LINES=keystroke (or a comma list of start, signin, keystroke, memory, growth) measures
#   only those lines and skips the starts and seeding they do not need; default all.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
app=${ORVELLE_BIN:-$build/host/orvelle}
[[ -x $app ]] || { echo "no program at $app (build first)" >&2; exit 1; }
[[ -d $root/e2e/node_modules ]] || { echo "run npm ci in e2e/ first" >&2; exit 1; }

work=$(mktemp -d /tmp/orvelle-app-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cc "$root/bench/app/floor.c" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0) -O2 \
  -o "$work/floor"

BENCH_FLOOR=$work/floor BENCH_LOAD="load average $(cut -d' ' -f1-3 /proc/loadavg) at start" \
  ORVELLE_BUILD_DIR=$build node "$root/bench/app/measure.mjs"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
