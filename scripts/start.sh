#!/usr/bin/env bash
# Set-up, build, then start MURBO BINGO on this desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/linux/bin/murbo-bingo
