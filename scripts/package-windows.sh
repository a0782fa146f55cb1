#!/usr/bin/env bash
# Builds the Windows packages from the cross build (scripts/build-windows.sh):
#   build/packages/murbo-bingo-<version>-windows-x64-setup.exe, the per-user
#     installer (NSIS, packaging/windows/installer.nsi), carrying its
#     uninstaller (packaging/windows/uninstaller.nsi);
#   build/packages/murbo-bingo-<version>-windows-x64.zip, the portable archive
#     the build writes, copied beside it.
# The installed files carry the commit's time, so the same commit gives the
# same installer. With MURBO_SIGN_PFX set (scripts/sign-windows.sh) the
# uninstaller and the installer are signed as makensis writes them; the
# program itself is signed by the build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/help.sh scripts/package-windows.sh "$@"
root=$PWD
source scripts/lib.sh
load_identity
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

bin=build/windows/bin
zip=build/windows/$package-$version-windows-x64.zip
for file in "$bin/murbo-bingo.exe" "$bin/WebView2Loader.dll" "$bin/WebView2-LICENSE.txt" "$bin/LICENSE.txt" "$zip"; do
  [ -f "$file" ] || { echo "package-windows: $file is missing; build it first (scripts/build-windows.sh)" >&2; exit 1; }
done
command -v makensis >/dev/null || { echo "package-windows: makensis is missing (scripts/setup.sh installs nsis)" >&2; exit 1; }

work=${MURBO_PACKAGE_OUT:-$root/build}/package-windows
out=${MURBO_PACKAGE_OUT:-$root/build/packages}  # another folder: the signing check
setup=$out/$package-$version-windows-x64-setup.exe
rm -rf "$work"
mkdir -p "$work/files" "$out"
cp "$bin/murbo-bingo.exe" "$bin/WebView2Loader.dll" "$bin/WebView2-LICENSE.txt" "$bin/LICENSE.txt" "$work/files/"
touch --date="@$SOURCE_DATE_EPOCH" "$work/files/"*

sign=()
[ -z "${MURBO_SIGN_PFX:-}" ] || sign=("-DSIGN=$root/scripts/sign-windows.sh")
names=("-DPRODUCT=$product" "-DVERSION=$version" "-DPUBLISHER=$company" "-DIDENTIFIER=$id"
  "-DICON=$root/host/icons/icon.ico")

# The uninstaller first: the installer carries it.
uninstaller=$work/uninstaller/uninstall.exe
mkdir -p "$work/uninstaller"
makensis -V2 -INPUTCHARSET UTF8 -NOCD "${sign[@]}" "${names[@]}" "-DOUTFILE=$uninstaller" \
  packaging/windows/uninstaller.nsi
touch --date="@$SOURCE_DATE_EPOCH" "$uninstaller"

echo "package-windows: $setup"
makensis -V2 -INPUTCHARSET UTF8 -NOCD "${sign[@]}" "${names[@]}" \
  "-DFILES=$work/files" "-DUNINSTALLER_FILE=$uninstaller" "-DOUTFILE=$setup" \
  packaging/windows/installer.nsi
cp "$zip" "$out/"
echo "package-windows: $out/${zip##*/}"
write_checksums "$out"
