#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets with clang in build/fuzz (the
# libraries instrumented too) and runs each target for a time budget.
#
#   scripts/fuzz.sh [--seconds N] [--promote] [target...]
#   scripts/fuzz.sh N                 the same as --seconds N
#   scripts/fuzz.sh --help            this text
#
#   --seconds N  the budget of each target (default 120; the test command
#                runs 30 s each, a long run is this script by hand)
#   --promote    afterwards, merge the grown corpus into the committed seeds
#                (host/fuzz/corpus/<target>): only inputs that reach code the
#                seeds do not are added, under libFuzzer's content names; review
#                and commit them like any other change
#   targets      asset_request, bridge_request (default: both)
#
# The corpus each target grows is kept between runs in build/fuzz-corpus/<target>,
# minimised at the start of each run, and every run starts from it and the
# committed seeds. A crash, leak or
# timeout fails the run and its input lands in build/fuzz/artifacts/<target>/;
# once the fault is fixed, add that input to the seeds so the regression tests
# (fuzz.*.corpus, in every build) replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/help.sh scripts/fuzz.sh "$@"
source scripts/lib.sh

seconds=120
promote=0
targets=()
while (($#)); do
  case $1 in
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --promote) promote=1; shift ;;
    [0-9]*) seconds=$1; shift ;;
    asset_request | bridge_request) targets+=("$1"); shift ;;
    *) echo "fuzz: unknown argument $1 (scripts/fuzz.sh --help)" >&2; exit 2 ;;
  esac
done
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "fuzz: the budget must be whole seconds, not $seconds" >&2
  exit 2
fi
((${#targets[@]})) || targets=(asset_request bridge_request)

instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
# The build runs the asset compiler, itself instrumented: leaks there are not ours to chase.
ASAN_OPTIONS=detect_leaks=0 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$instrument" -DCMAKE_CXX_FLAGS="$instrument" \
  -DMURBO_BUILD_FUZZERS=ON -DMURBO_BUILD_TESTS=OFF -DMURBO_BUILD_BENCHMARKS=OFF >/dev/null
ASAN_OPTIONS=detect_leaks=0 cmake --build build/fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

root=$PWD
status=0
for target in "${targets[@]}"; do
  fuzzer=$root/build/fuzz/bin/fuzz_$target
  corpus=$root/build/fuzz-corpus/$target
  seeds=$root/host/fuzz/corpus/$target
  artifacts=$root/build/fuzz/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  # Inputs of earlier runs stay for inspection; only this run's count.
  touch "$artifacts/.started"
  # Each run first minimises the kept corpus (libFuzzer's merge keeps the
  # inputs that together reach everything the whole set reaches), so it does
  # not grow without end.
  if [ -n "$(find "$corpus" -type f -print -quit)" ]; then
    rm -rf "$corpus.min"
    mkdir "$corpus.min"
    if "$fuzzer" -merge=1 "$corpus.min" "$corpus" >"$artifacts/minimise.txt" 2>&1; then
      rm -rf "$corpus"
      mv "$corpus.min" "$corpus"
    else
      echo "fuzz_$target: could not minimise the kept corpus (see $artifacts/minimise.txt); running on it as it is" >&2
      rm -rf "$corpus.min"
    fi
  fi
  before=$(find "$corpus" -type f | wc -l)
  echo "--- fuzz_$target for ${seconds}s (kept corpus: $before inputs)"
  # New inputs go into the first folder, the kept corpus; the seeds are only read.
  set +e
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$artifacts/log.txt" 2>&1
  code=$?
  set -e
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' \
    "$artifacts/log.txt" || true
  echo "fuzz_$target: kept corpus $before -> $(find "$corpus" -type f | wc -l) inputs (log: $artifacts/log.txt)"
  found=$(find "$artifacts" -type f -newer "$artifacts/.started" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))
  if ((code != 0)) || [ -n "$found" ]; then
    echo "fuzz_$target: FAILED (exit $code)${found:+; inputs: $found}" >&2
    status=1
    continue
  fi
  if ((promote)); then
    added_before=$(find "$seeds" -type f | wc -l)
    "$fuzzer" -merge=1 "$seeds" "$corpus" >"$artifacts/merge.txt" 2>&1
    echo "fuzz_$target: promoted $(($(find "$seeds" -type f | wc -l) - added_before)) inputs into $seeds"
  fi
done
exit "$status"
