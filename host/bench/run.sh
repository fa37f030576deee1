#!/usr/bin/env bash
# Builds the quick-search benchmark with optimisation and prints its figures (not a test: it
# asserts nothing).  host/bench/run.sh [ENTRIES [RUNS]]   defaults: 100000 entries, 300 runs.
# Then the UI-thread time of quicksearch_set_index before and after the worker thread
# (ORVELLE_SET_ENTRIES entries, default 10000).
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
"${CXX:-c++}" -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Werror -pthread -I "$src" \
  "$here/quicksearch_set_bench.cpp" "$src/quicksearch/quicksearch_commands.cpp" \
  "$src/quicksearch/quicksearch_index.cpp" "$src/quicksearch/unicode_text.cpp" \
  "$src/quicksearch/byte_search.cpp" "$src/quicksearch/quicksearch_entry.cpp" \
  "$src/session/strict_json.cpp" $(pkg-config --cflags --libs icu-uc) \
  -o "$build_dir/quicksearch_set_bench"
"$build_dir/quicksearch_bench" "$@"
echo
"$build_dir/quicksearch_set_bench" "${ORVELLE_SET_ENTRIES:-10000}"
