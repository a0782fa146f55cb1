#!/usr/bin/env bash
# Installs what the program needs, builds only the program (in build/linux),
# then starts MURBO BINGO on this desktop. scripts/test.sh builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/help.sh scripts/start.sh "$@"
scripts/setup.sh app
echo "start: building the program"
start=$SECONDS
scripts/build.sh -DMURBO_BUILD_TESTS=OFF -DMURBO_BUILD_BENCHMARKS=OFF
echo "start: built in $((SECONDS - start)) s"
echo "start: starting build/linux/bin/murbo-bingo"
exec build/linux/bin/murbo-bingo
