#!/usr/bin/env bash
# The Windows build and its checks, all on this Debian machine:
#   1. cross build (scripts/build-windows.sh), then a second build of the
#      executable and its archive in another folder: both must give the same
#      bytes;
#   2. the executable's header, resources and imports (pefile); what ships
#      beside it (Microsoft's WebView2Loader.dll, its licence) and the
#      portable archive;
#   3. under wine, on a private X server with a window manager: the Windows
#      unit tests (murbo-win-*-test.exe), the probes of icon, data folder,
#      window and full screen, and the missing-runtime dialog of the real
#      executable (through Microsoft's loader beside it); then the real
#      executable and loader on the fake WebView2 runtime, which drives the
#      web view's whole start, the page's serving, the bridge and closing;
#      and the optional signing with a throwaway certificate.
# Runs every step and fails at the end if any failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source scripts/help.sh scripts/test-windows.sh "$@"
root=$PWD
python=/usr/bin/python3  # the one with pefile
step_scope="windows: "
source scripts/lib.sh

scripts/build-windows.sh || exit 1

exe=build/windows/bin/murbo-bingo.exe
repro_build() {
  cmake --preset windows -B build/windows-repro >/dev/null &&
    cmake --build build/windows-repro --target murbo-bingo murbo-bingo-package -j "$jobs" >/dev/null
}
step "second build" repro_build
step "executable (pefile)" "$python" tests/windows/pe_check.py "$exe" --same-as build/windows-repro/bin/murbo-bingo.exe
step "what ships" "$python" tests/windows/package_check.py build/windows --same-as build/windows-repro
# The restore without dotnet (content hash, refusal), and the restored
# package's hash by the same computation.
sdk_dir=$(dirname "$(sed -n 's/^MURBO_WEBVIEW2_LICENSE:INTERNAL=//p' build/windows/CMakeCache.txt)")
step "SDK restore without dotnet" "$python" tests/windows/fetch_package_test.py "$sdk_dir"/*.nupkg

# A private X server and window manager for wine's windows, large enough for
# the restored window at 150 % (2160 x 1425 plus its frame).
state=$root/build/windows-wine
source scripts/wine-desktop.sh
wine_desktop "$state" 2560x1600 || exit 1

# No runtime for the missing-runtime checks: drop any loader policy that an
# interrupted run of the fake-runtime checks may have left in the prefix.
/usr/lib/wine/wine64 reg delete 'HKLM\Software\Policies\Microsoft\Edge\WebView2' /f >/dev/null 2>&1
step "under wine" "$python" tests/windows/wine_checks.py build/windows/bin "$state/screenshots"
# Optional signing with a throwaway certificate: the program, the installer
# and the uninstaller it installs.
step "signing (throwaway certificate)" "$python" tests/windows/sign_check.py "$exe" "$state/signing"
# The real program and Microsoft's real loader on the fake runtime.
step "web view (real loader, fake runtime)" "$python" tests/windows/webview_checks.py \
  build/windows dist "$state/webview"

if ((${#failed[@]})); then
  echo "windows: failed: ${failed[*]}"
  exit 1
fi
echo "windows: all checks passed"
