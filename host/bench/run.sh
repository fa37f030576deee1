#!/usr/bin/env bash
# Builds the quick-search benchmark with optimisation and prints its figures (not a test: it
# asserts nothing).  host/bench/run.sh [ENTRIES [RUNS]]   defaults: 100000 entries, 300 runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../src" && pwd)
build_dir=${ORVELLE_BENCH_BUILD_DIR:-$here/../../build-bench}
mkdir -p "$build_dir"
"${CXX:-c++}" -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Werror -I "$src" \
  "$here/quicksearch_bench.cpp" "$src/quicksearch/quicksearch_index.cpp" \
  "$src/quicksearch/unicode_text.cpp" "$src/quicksearch/byte_search.cpp" "$src/quicksearch/quicksearch_entry.cpp" \
  "$src/session/strict_json.cpp" $(pkg-config --cflags --libs icu-uc) \
  -o "$build_dir/quicksearch_bench"
"$build_dir/quicksearch_bench" "$@"
