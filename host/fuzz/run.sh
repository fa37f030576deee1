#!/usr/bin/env bash
# Builds the libFuzzer targets of the two strict decoders with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from the seeds in corpus/.
#   host/fuzz/run.sh [--build-dir DIR] [--seconds N]
# New inputs go to DIR/corpus-*, never into the repository. Exits non-zero on any finding.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../src" && pwd)
build_dir=$here/../../build-fuzz
seconds=10
while (($#)); do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

cxx=$(command -v clang++ || command -v clang++-14 || true)
if [[ -z "$cxx" ]]; then
  echo "clang++ not found: the fuzz targets need clang's libFuzzer" >&2
  exit 1
fi
mkdir -p "$build_dir"

flags=(-std=c++20 -O1 -g1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=undefined -Wall -Wextra -Werror -I "$src")

# Each source is compiled once (the strict JSON reader serves both targets), two at a time, and
# only when it changed since the last build in this folder.
compile() {
  local source=$1 object=$build_dir/$(basename "${1%.cpp}").o
  if [[ ! -f "$object" || "$source" -nt "$object" || -n $(find "$src" -name '*.h' -newer "$object") ]]; then
    "$cxx" "${flags[@]}" -c "$source" -o "$object"
  fi
}
echo "== building the fuzz targets"
compile "$src/session/strict_json.cpp" & first=$!
compile "$src/session/session_record.cpp" & second=$!
wait "$first"
wait "$second"
compile "$src/quicksearch/quicksearch_entry.cpp" & first=$!
compile "$here/session_decoder_fuzz.cpp" & second=$!
wait "$first"
wait "$second"
compile "$here/entries_decoder_fuzz.cpp"
"$cxx" "${flags[@]}" "$build_dir"/{session_decoder_fuzz,session_record,strict_json}.o \
  -o "$build_dir/session_decoder_fuzz"
"$cxx" "${flags[@]}" "$build_dir"/{entries_decoder_fuzz,quicksearch_entry,strict_json}.o \
  -o "$build_dir/entries_decoder_fuzz"

run() {
  local name=$1 seeds=$2
  mkdir -p "$build_dir/corpus-$name"
  echo "== fuzzing $name for ${seconds}s"
  (cd "$build_dir" && ASAN_OPTIONS=detect_leaks=1 "./$name" -max_total_time="$seconds" \
    -max_len=4096 -print_final_stats=1 "corpus-$name" "$here/corpus/$seeds" 2>&1 |
    tee "$name.log" | tail -n 12) || { echo "finding: see $build_dir/$name.log" >&2; exit 1; }
}

run session_decoder_fuzz session
run entries_decoder_fuzz entries
echo "fuzzing finished without findings"
