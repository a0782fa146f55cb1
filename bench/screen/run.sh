#!/usr/bin/env bash
# What the user sees: first content and fully drawn (cold and warm), key →
# screen, tree memory and idle CPU of MURBO BINGO's Linux program beside a
# bare WebKitGTK program and Debian's Chromium --app on the same page,
# interleaved on a private Xvfb desktop; prints medians, spreads and ratios.
#
#   bash bench/screen/run.sh                 # 7 rounds
#   RUNS=15 bash bench/screen/run.sh
#   SHORT=1 bash bench/screen/run.sh         # one quick round: does it still work
#   SCREEN=3840x2160 bash bench/screen/run.sh
#   OTHERS=before=/path/to/older/murbo-bingo bash bench/screen/run.sh
#   CANDIDATES=host,before OTHERS=before=… bash bench/screen/run.sh
#   CORES=8-11 bash bench/screen/run.sh      # every candidate on the same cores
#   ACCESSIBILITY=none,registry bash bench/screen/run.sh   # without and with an AT-SPI registry
#
# MURBO_BINGO names the program (default build/linux/bin/murbo-bingo).
# The watcher and the floor are compiled into MURBO_BENCH_OUT (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/help.sh bench/screen/run.sh "$@"

out="${MURBO_BENCH_OUT:-build/bench}"
mkdir -p "$out"
if [ ! -x "$out/frames" ] || [ bench/screen/frames.c -nt "$out/frames" ]; then
  cc -O2 -Wall -Wextra -o "$out/frames" bench/screen/frames.c -lX11 -lXext -lXtst
fi
if [ ! -x "$out/floor" ] || [ bench/startup/floor.c -nt "$out/floor" ]; then
  # shellcheck disable=SC2046 # pkg-config's flags are words of their own
  cc -O2 -Wall -Wextra -o "$out/floor" bench/startup/floor.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
fi
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
export MURBO_BENCH_OUT="$out"
export MURBO_BENCH_FRAMES="$out/frames"
export MURBO_BENCH_FLOOR="$out/floor"
export MURBO_BINGO="${MURBO_BINGO:-$PWD/build/linux/bin/murbo-bingo}"
[ -x "$MURBO_BINGO" ] || { echo "bench: $MURBO_BINGO is missing; build it first (scripts/build.sh)" >&2; exit 1; }
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER
# On a shared machine the same few cores for every candidate keep the rounds comparable.
if [ -n "${CORES:-}" ]; then exec taskset -c "$CORES" node bench/screen/run.mjs; fi
exec node bench/screen/run.mjs
