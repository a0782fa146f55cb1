#!/usr/bin/env bash
# Runs one Windows program under wine, in the Windows build's own wine prefix
# and without wine's chatter. Used by ctest in the cross build and by the
# Windows test scripts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows-wine/prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec /usr/lib/wine/wine64 "$@"
