#!/usr/bin/env bash
# The platform-free unit tests and the fuzz regression corpora, built with
# clang under AddressSanitizer and UndefinedBehaviorSanitizer in build/asan;
# any report fails the run. (The GTK tests stay in the ordinary build: the
# toolkit's own allocations would drown the leak reports.)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# The build runs the asset compiler, itself instrumented: its leaks at exit
# (a one-shot tool) are not worth chasing; the tests below run with leak checks.
ASAN_OPTIONS=detect_leaks=0 cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DMURBO_BUILD_TESTS=ON -DMURBO_BUILD_BENCHMARKS=OFF -DMURBO_BUILD_FUZZERS=OFF >/dev/null
# The programs of the platform-free tests, as CMake lists them.
ASAN_OPTIONS=detect_leaks=0 cmake --build build/asan -j "$jobs" --target murbo-platform-free-tests

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Their tests: named after their folders (the fuzz corpora are the bridge folder's).
ctest --test-dir build/asan --output-on-failure -j 4 -R '^(core|bridge|fuzz|webview2|win)\.'
