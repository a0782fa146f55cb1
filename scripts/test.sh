#!/usr/bin/env bash
# Set-up, build, then every test: the checks (formatting, clang-tidy, ESLint,
# ShellCheck), the sanitizer build, a short fuzz run, unit tests (CTest),
# page tests in Chromium, the real host under Xvfb, one short round of the
# screen benchmark, the Windows build with its checks under wine, and the
# Linux and Windows packages with theirs.
# Runs every stage and fails at the end if any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source scripts/help.sh scripts/test.sh "$@"

scripts/setup.sh || exit 1
source scripts/node-path.sh
step_mark="==="
source scripts/lib.sh
echo "test: building the program, its tests and benchmarks (warnings are errors)"
scripts/build.sh -DMURBO_BUILD_TESTS=ON -DMURBO_BUILD_BENCHMARKS=ON -DMURBO_WERROR=AUTO || exit 1

step check scripts/check.sh
# The platform-free unit tests and the fuzz corpora under ASan and UBSan (clang, build/asan).
step sanitizers scripts/sanitize.sh
# A short fuzz run of each target, growing the kept corpus (build/fuzz-corpus);
# scripts/fuzz.sh alone runs longer.
step fuzz scripts/fuzz.sh --seconds 30
step unit ctest --test-dir build/linux --output-on-failure -j 4
step page node --test --test-concurrency=4 tests/page/ tests/assets/
step setup node --test tests/setup/
step host scripts/test-host.sh
# One short round of the screen benchmark: it still runs; its figures mean little here.
step bench env SHORT=1 MURBO_BENCH_OUT=build/bench/short bash bench/screen/run.sh
step windows scripts/test-windows.sh
# clang-tidy over the Windows layer, with the cross build's compile commands.
step windows-tidy scripts/check.sh tidy-windows
step packages scripts/test-packages.sh

if ((${#failed[@]})); then
  echo "failed stages: ${failed[*]}"
  exit 1
fi
echo "all test stages succeeded"
