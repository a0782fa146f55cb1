#!/usr/bin/env bash
# End-to-end tests of the real Linux host: each test file starts its own Xvfb,
# openbox and D-Bus session, runs build/linux/bin/murbo-bingo (or the test
# host beside it) and ends everything it started. MURBO_BINGO overrides the
# program's path.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/help.sh scripts/test-host.sh "$@"

export MURBO_BINGO="${MURBO_BINGO:-$PWD/build/linux/bin/murbo-bingo}"
export MURBO_BINGO_TESTHOST="${MURBO_BINGO_TESTHOST:-$(dirname "$MURBO_BINGO")/murbo-bingo-testhost}"
export MURBO_DRAG_SOURCE="${MURBO_DRAG_SOURCE:-$(dirname "$MURBO_BINGO")/murbo-drag-source}"
for binary in "$MURBO_BINGO" "$MURBO_BINGO_TESTHOST" "$MURBO_DRAG_SOURCE"; do
  if [ ! -x "$binary" ]; then
    echo "test-host: $binary is missing; build it first (scripts/build.sh)" >&2
    exit 1
  fi
done
for tool in Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd weston orca speech-dispatcher; do
  command -v "$tool" >/dev/null || { echo "test-host: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done

# Never the developer's own desktop: every test makes its own display.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# The recorded-sound checks run on their own afterwards: on a small, busy machine the
# other programs starve the audio output and its glitches read as wrong sound.
others=()
for file in tests/host/*.test.mjs; do
  [ "$file" = tests/host/game.test.mjs ] || others+=("$file")
done
status=0
node --test --test-concurrency="${MURBO_HOST_TEST_CONCURRENCY:-3}" "${others[@]}" || status=1
node --test tests/host/game.test.mjs || status=1
exit "$status"
