#!/usr/bin/env bash
# Configures and builds the Linux host (and its tests) in build/linux, with the
# `linux` preset of CMakePresets.json. Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/help.sh scripts/build.sh "$@"
cmake --preset linux "$@" >/dev/null
cmake --build --preset linux -j "$(nproc)"
