#!/usr/bin/env bash
# Builds the libFuzzer targets of the host and the service with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer; host/fuzz/targets.mk lists each target's sources) and then:
#   replay    runs every target once over each file of its corpus in the tree (what CI does);
#   fuzz      fuzzes each target, one after the other, from its corpus in the tree, for
#             --seconds or --runs, whichever ends first; new inputs go to DIR/corpus/<target>,
#             never into the tree; the final stats go to DIR/<target>.log;
#   minimise  merges the tree's corpus and DIR/corpus/<target> (-merge=1) and keeps in the tree
#             the seeds with names of their own plus at most 60 inputs that reach the most
#             coverage edges (cover.py).
#   host/fuzz/run.sh [--build-dir DIR] [--jobs N] [--targets "a b"] [--seconds N] [--runs N]
#                    [replay|fuzz|minimise|build]
# Exits non-zero on any finding; the crashing input is left in DIR (crash-*, leak-*, timeout-*).
set -euo pipefail

# The whole script is one block, read before it runs: a campaign runs for an hour, and bash would
# otherwise read an edited script from the middle.
{
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build_dir=$root/build-fuzz
jobs=2
targets=""
seconds=60
runs=-1
mode=replay
while (($#)); do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --targets) targets=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    replay|fuzz|minimise|build) mode=$1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

if ! command -v clang++ >/dev/null && ! command -v clang++-14 >/dev/null; then
  echo "clang++ not found: the fuzz targets need clang's libFuzzer (scripts/install-deps.sh)" >&2
  exit 1
fi
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
if [[ -z "$targets" ]]; then
  targets=$(make -s -f "$here/targets.mk" ROOT="$root" BUILD="$build_dir" print-targets)
fi

# A replay runs each input once, so it is built without optimisation (faster to compile), in a
# folder of its own: make does not see a change of flags.
opt=-O1
if [[ $mode == replay ]]; then
  opt=-O0
  build_dir=$build_dir/replay
  mkdir -p "$build_dir"
fi
echo "== building: $targets"
make -s -f "$here/targets.mk" -j"$jobs" ROOT="$root" BUILD="$build_dir" OPT="$opt" \
  TARGETS="$targets"

# The corpus of a target sits beside its sources: host/fuzz/corpus/<name> or
# server/fuzz/corpus/<name>, the name being the target's without "_fuzz".
corpus_of() {
  local name=${1%_fuzz}
  if [[ -d "$root/server/fuzz/corpus/$name" ]]; then echo "$root/server/fuzz/corpus/$name"
  else echo "$root/host/fuzz/corpus/$name"; fi
}

# Leaks count as findings; a run over one input that takes more than 10 s is one too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
common=(-max_len=4096 -timeout=10 -rss_limit_mb=2048)

status=0
for target in $targets; do
  corpus=$(corpus_of "$target")
  case $mode in
    build) ;;
    replay)
      if ! (cd "$build_dir" && "./$target" "${common[@]}" "$corpus"/* >"$target.replay.log" 2>&1); then
        echo "finding in $target: see $build_dir/$target.replay.log" >&2
        status=1
      else
        echo "$target: $(find "$corpus" -type f | wc -l) inputs replayed"
      fi ;;
    fuzz)
      mkdir -p "$build_dir/corpus/$target"
      echo "== fuzzing $target for ${seconds}s or $runs runs"
      if ! (cd "$build_dir" && "./$target" "${common[@]}" -max_total_time="$seconds" \
              -runs="$runs" -print_final_stats=1 "corpus/$target" "$corpus" >"$target.log" 2>&1); then
        echo "finding in $target: see $build_dir/$target.log" >&2
        status=1
      fi
      grep -E '^#[0-9]+ *DONE|stat::number_of_executed_units|stat::average_exec_per_sec' \
        "$build_dir/$target.log" || true ;;
    minimise)
      # libFuzzer's merge records which edges each input reaches; cover.py keeps the fewest
      # inputs (at most 60) that reach the most of them. Seeds with a name of their own (not a
      # libFuzzer hash), hand-written ones and the inputs of past findings, always stay.
      work=$build_dir/merge/$target
      rm -rf "$work" && mkdir -p "$work/merged" "$build_dir/corpus/$target"
      (cd "$build_dir" && "./$target" "${common[@]}" -merge=1 \
         -merge_control_file="$work/control" "$work/merged" "$corpus" "corpus/$target" \
         >"$target.merge.log" 2>&1)
      kept=$(cd "$build_dir" && python3 "$here/cover.py" --max 60 "$work/control" "$work/chosen")
      find "$corpus" -type f -regextype egrep -regex '.*/[0-9a-f]{40}' -delete
      for input in "$work/chosen"/*; do
        [[ -e "$corpus/$(basename "$input")" ]] || cp "$input" "$corpus/"
      done
      echo "$target: $kept; $(find "$corpus" -type f | wc -l) inputs in the tree" ;;
  esac
done
exit "$status"
}
