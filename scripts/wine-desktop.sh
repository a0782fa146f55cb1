# shellcheck shell=bash
# Sourced by the scripts that run Windows programs under wine: a private X
# server with a window manager, and a wine prefix in the given folder (made
# once, kept between runs). Everything started here ends when the sourcing
# script exits.
#   wine_desktop STATE_DIR WIDTHxHEIGHT
# sets DISPLAY, WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES.
wine_desktop() {
  local state=$1 size=$2 who=${0##*/}
  mkdir -p "$state"
  # No Mono or Gecko installers, and no menu entries on this desktop for what
  # a Windows installer writes to the Start menu.
  export WINEPREFIX=$state/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  rm -f "$state/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >"$state/xvfb.log" 2>&1 3>"$state/display" &
  wine_desktop_xvfb=$!
  trap wine_desktop_end EXIT
  local _
  for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
  [ -s "$state/display" ] || { echo "$who: Xvfb did not start (see $state/xvfb.log)" >&2; return 1; }
  DISPLAY=:$(head -n 1 "$state/display")
  export DISPLAY
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
  openbox >"$state/openbox.log" 2>&1 &
  wine_desktop_openbox=$!
  sleep 1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "$who: creating the wine prefix"
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
  fi
}

wine_desktop_end() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1
  [ -n "${wine_desktop_openbox:-}" ] && kill "$wine_desktop_openbox" 2>/dev/null
  [ -n "${wine_desktop_xvfb:-}" ] && kill "$wine_desktop_xvfb" 2>/dev/null
  wait 2>/dev/null
}
