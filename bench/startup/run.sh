#!/usr/bin/env bash
# Start-up benchmark: time from process start to the page's load and the
# resident memory (summed PSS of the program and every process it started)
# of MURBO BINGO's Linux host, a minimal WebKitGTK program (the floor) and
# Debian's Chromium in --app mode on the same page, each several times on a
# private Xvfb desktop; prints the medians.
#
#   bench/startup/run.sh            # 7 runs of each
#   RUNS=15 bench/startup/run.sh
#
# MURBO_BINGO_TESTHOST names the host to measure (default
# build/linux/bin/murbo-bingo-testhost: the program's own platform layer plus
# the load report). The floor is compiled into MURBO_BENCH_OUT (default
# build/bench-startup/).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/help.sh bench/startup/run.sh "$@"

out="${MURBO_BENCH_OUT:-build/bench-startup}"
mkdir -p "$out"
if [ ! -x "$out/floor" ] || [ bench/startup/floor.c -nt "$out/floor" ]; then
  # shellcheck disable=SC2046 # pkg-config's flags are words of their own
  cc -O2 -Wall -Wextra -o "$out/floor" bench/startup/floor.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
fi
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
export MURBO_BENCH_FLOOR="$out/floor"
export MURBO_BINGO_TESTHOST="${MURBO_BINGO_TESTHOST:-$PWD/build/linux/bin/murbo-bingo-testhost}"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
exec node bench/startup/run.mjs
