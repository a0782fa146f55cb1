#!/usr/bin/env bash
# The longer fuzz run: builds the libFuzzer targets with clang in build/fuzz
# (libraries instrumented too) and runs each for N seconds (default 120),
# starting from the committed seeds. New inputs collect in build/fuzz/corpus/;
# crashes land in build/fuzz/ as crash-* files.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(asset_request bridge_request)

instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
# The build runs the asset compiler, itself instrumented: leaks there are not ours to chase.
export ASAN_OPTIONS=detect_leaks=0
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$instrument" -DCMAKE_CXX_FLAGS="$instrument" \
  -DMURBO_BUILD_FUZZERS=ON -DMURBO_BUILD_TESTS=OFF -DMURBO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j "$(($(nproc) < 8 ? $(nproc) : 8))" \
  --target "${targets[@]/#/fuzz_}"
unset ASAN_OPTIONS

status=0
for target in "${targets[@]}"; do
  work=build/fuzz/corpus/$target
  mkdir -p "$work"
  echo "=== fuzz_$target for ${seconds}s"
  (cd build/fuzz && "bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -timeout=10 -rss_limit_mb=2048 "corpus/$target" "../../host/fuzz/corpus/$target") \
    2>&1 | grep -E '^(stat::|#[0-9]+ +DONE|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' || true
  ls build/fuzz/crash-* build/fuzz/leak-* build/fuzz/timeout-* 2>/dev/null && status=1
done
exit "$status"
