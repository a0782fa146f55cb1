#!/usr/bin/env bash
# Set-up, build, then every test: unit tests (CTest), page tests in Chromium,
# the real host under Xvfb, one short round of the screen benchmark, the
# Windows build with its checks under wine, and the Linux and Windows packages
# with theirs.
# Runs every stage and fails at the end if any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || exit 1
source scripts/node-path.sh
echo "test: building the program, its tests and benchmarks"
scripts/build.sh -DMURBO_BUILD_TESTS=ON -DMURBO_BUILD_BENCHMARKS=ON || exit 1

failed=()
stage() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

stage unit ctest --test-dir build/linux --output-on-failure -j 4
stage page node --test --test-concurrency=4 tests/page/ tests/assets/
stage setup node --test tests/setup/
stage host scripts/test-host.sh
# One short round of the screen benchmark: it still runs; its figures mean little here.
stage bench env SHORT=1 MURBO_BENCH_OUT=build/bench/short bash bench/screen/run.sh
stage windows scripts/test-windows.sh
stage packages scripts/test-packages.sh

if ((${#failed[@]})); then
  echo "failed stages: ${failed[*]}"
  exit 1
fi
echo "all test stages succeeded"
