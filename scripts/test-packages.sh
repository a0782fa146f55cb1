#!/usr/bin/env bash
# The packages users install, built and checked on this Debian machine:
#   1. the Linux package (scripts/package-linux.sh), built twice: the same
#      bytes; then tests/packaging/*.test.mjs: contents, desktop-file-validate,
#      appstreamcli, lintian, the themed window icon, and an install into a
#      throwaway root with the installed program started from its desktop
#      entry and purged again;
#   2. the Linux package installed without Recommends on a bare Debian 12
#      (tests/packaging/minimal-system.sh, as root or with sudo; the
#      bootstrapped system is cached in build/minimal-debian): the page's
#      texts in real glyphs, the roll and the chime recorded, the icon;
#   3. the Windows installer and archive (scripts/package-windows.sh, after
#      the Windows build), built twice: the same bytes; then, under wine in a
#      new prefix on a private X server, tests/packaging/installer_checks.py.
# Runs every step and fails at the end if any failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
source scripts/node-path.sh
step_scope="packages: "
source scripts/lib.sh

# Builds with $1 twice and compares what it wrote to build/packages matching $2.
twice() {
  local script=$1 pattern=$2 first
  "$script" || return 1
  first=$(mktemp -d)
  # shellcheck disable=SC2086 # the pattern is a glob on purpose
  cp build/packages/$pattern "$first/" || return 1
  "$script" >/dev/null || return 1
  local file ok=0
  for file in "$first"/*; do
    cmp "$file" "build/packages/${file##*/}" || { echo "packages: ${file##*/} differs between two builds" >&2; ok=1; }
  done
  rm -rf "$first"
  return "$ok"
}

step "Linux package, built twice" twice scripts/package-linux.sh 'murbo-bingo_*.deb'
step "Linux package checks" node --test tests/packaging/
step "Linux package on a minimal Debian 12" bash tests/packaging/minimal-system.sh

if [ ! -f build/windows/bin/WebView2Loader.dll ]; then
  scripts/build-windows.sh >/dev/null || failed+=("Windows build")
fi
step "Windows installer, built twice" twice scripts/package-windows.sh 'murbo-bingo-*-windows-x64*'

# A private X server with a window manager, and a new wine prefix.
state=$root/build/package-wine
rm -rf "$state"
source scripts/wine-desktop.sh
wine_desktop "$state" 1920x1080 || exit 1

load_identity || exit 1
MURBO_VERSION=$version step "Windows installer under wine" /usr/bin/python3 tests/packaging/installer_checks.py \
  "build/packages/murbo-bingo-$version-windows-x64-setup.exe" build/windows/bin

# What a user checks a download against: every package listed, every sum right.
checksums() {
  (cd build/packages && sha256sum --check --strict SHA256SUMS) || return 1
  local file
  for file in build/packages/*.deb build/packages/*.exe build/packages/*.zip; do
    grep -q "  ${file##*/}\$" build/packages/SHA256SUMS || { echo "packages: ${file##*/} is not in SHA256SUMS" >&2; return 1; }
  done
}
step "Checksums" checksums

if ((${#failed[@]})); then
  echo "packages: failed: ${failed[*]}"
  exit 1
fi
echo "packages: all checks passed"
