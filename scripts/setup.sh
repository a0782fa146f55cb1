#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, then the npm
# packages from the lock file. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake g++ pkg-config ninja-build clang clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  # running the window and the web view
  xvfb openbox xdotool x11-utils x11-apps imagemagick dbus-x11 procps
  fonts-noto-cjk fonts-symbola gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
  # the screen benchmark's frame watcher (X shared memory, XTEST)
  libx11-dev libxext-dev libxtst-dev
  # page tests and sound checks
  chromium pulseaudio pulseaudio-utils sox
  # pictures (art/render.sh; the fonts and fontTools only to regenerate the SVGs)
  librsvg2-bin icoutils pngcheck fonts-motoya-l-maruberi python3-fonttools
  # Windows cross build and its checks
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine64 python3-pefile dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Node.js may come from elsewhere (its own npm included); only a missing command asks for Debian's.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
