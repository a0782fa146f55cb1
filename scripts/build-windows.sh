#!/usr/bin/env bash
# Cross-builds the Windows executable build/windows/bin/murbo-bingo.exe and the
# Windows test programs on Debian with mingw-w64:
#   1. the native asset compiler (build/windows-native),
#   2. the target's libraries from Debian packages, cached in build/windows-deps:
#      Brotli's decoder from the brotli source package, GoogleTest from
#      /usr/src/googletest, the JSON header library,
#   3. configure with the `windows` preset and build; the configure step
#      restores Microsoft's WebView2 SDK (cmake/WebView2Sdk.cmake) with the
#      .NET SDK's `dotnet restore` when dotnet is installed, else with curl
#      (the same pinned package, checked against the lock file's hash).
#   4. with MURBO_SIGN_PFX set, the executable signed (scripts/sign-windows.sh;
#      MURBO_SIGN_PASSWORD, MURBO_SIGN_TIMESTAMP_URL) and the archive written
#      again around the signed file. Unsigned is the default.
# Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/help.sh scripts/build-windows.sh "$@"
root=$PWD
source scripts/lib.sh
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

native=build/windows-native
deps=$root/build/windows-deps
work=$root/build/windows-deps-work
toolchain=$root/cmake/toolchain-mingw64.cmake

echo "build-windows: native asset compiler"
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMURBO_BUILD_TESTS=OFF -DMURBO_BUILD_BENCHMARKS=OFF -DMURBO_BUILD_FUZZERS=OFF >/dev/null
cmake --build "$native" --target murbo-asset-compiler -j "$jobs"

# Debian's source archive, declared once: the same archives as the binary
# packages, with deb-src, from either kind of apt source list (the one-line
# sources.list and *.list, or deb822 *.sources). Other vendors' archives are
# left out: most serve no sources, and apt-get update would fail on them.
ensure_deb_src() {
  if apt-cache showsrc brotli 2>/dev/null | grep -q '^Package: brotli$'; then
    return
  fi
  local codename lists=() sources=() file
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  [ -f /etc/apt/sources.list ] && lists+=(/etc/apt/sources.list)
  for file in /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && [ "${file##*/}" != murbo-deb-src.list ] && lists+=("$file")
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && [ "${file##*/}" != murbo-deb-src.sources ] && sources+=("$file")
  done
  # A Debian suite: the release, its -updates, -backports or -security.
  local suite="^${codename}([-/](updates|security|backports))?\$"
  local one_line='' deb822=''
  ((${#lists[@]})) && one_line=$(awk -v suite="$suite" '
    $1 == "deb" {
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) ~ suite) { $1 = "deb-src"; print }
    }' "${lists[@]}")
  ((${#sources[@]})) && deb822=$(awk -v suite="$suite" '
    function flush() {
      if (deb && debian) printf "%s\n", stanza
      stanza = ""; deb = 0; debian = 0
    }
    FNR == 1 { flush() }
    /^[ \t]*$/ { flush(); next }
    /^#/ { next }
    {
      line = $0
      if (tolower($1) == "types:") {
        for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1
        line = "Types: deb-src"
      } else if (tolower($1) == "suites:") {
        for (i = 2; i <= NF; i++) if ($i ~ suite) debian = 1
      }
      stanza = stanza line "\n"
    }
    END { flush() }' "${sources[@]}")
  if [ -z "$one_line$deb822" ]; then
    echo "build-windows: apt knows no source of brotli and no Debian $codename archive was found" \
      "in /etc/apt/sources.list or /etc/apt/sources.list.d/ to add deb-src for" >&2
    exit 1
  fi
  echo "build-windows: adding Debian's source archive (deb-src) to apt's sources"
  [ -z "$one_line" ] || printf '%s\n' "$one_line" |
    "${sudo[@]}" tee /etc/apt/sources.list.d/murbo-deb-src.list >/dev/null
  [ -z "$deb822" ] || printf '%s\n' "$deb822" |
    "${sudo[@]}" tee /etc/apt/sources.list.d/murbo-deb-src.sources >/dev/null
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=1200 update -qq
}

# Brotli's decoder, cross-built from Debian's source package.
if [ ! -f "$deps/lib/libbrotlidec-static.a" ]; then
  ensure_deb_src
  rm -rf "$work/brotli"
  mkdir -p "$work/brotli" "$deps/lib" "$deps/include"
  (
    cd "$work/brotli"
    # The point release's source when the newest (a security update) is not
    # served by the archive.
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    apt-get source -qq brotli >/dev/null 2>&1 || apt-get source -qq "brotli/$codename" >/dev/null
  )
  src=$(find "$work/brotli" -mindepth 1 -maxdepth 1 -type d -name 'brotli-*' | head -n 1)
  [ -n "$src" ] || { echo "build-windows: apt-get source brotli gave no source tree" >&2; exit 1; }
  cmake -S "$src" -B "$work/brotli/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBROTLI_DISABLE_TESTS=ON >/dev/null
  cmake --build "$work/brotli/build" --target brotlidec-static brotlicommon-static -j "$jobs"
  cp -r "$src/c/include/brotli" "$deps/include/"
  cp "$work/brotli/build/libbrotlicommon-static.a" "$work/brotli/build/libbrotlidec-static.a" "$deps/lib/"
fi

# GoogleTest for the Windows test programs.
if [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  rm -rf "$work/googletest"
  cmake -S /usr/src/googletest -B "$work/googletest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$work/googletest" -j "$jobs"
  cmake --install "$work/googletest" >/dev/null
fi

# The JSON library is header-only: its headers and CMake package, moved under
# the prefix so that nothing of the build machine's /usr/include is seen.
if [ ! -f "$deps/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
  mkdir -p "$deps/include" "$deps/share/cmake"
  cp -r /usr/include/nlohmann "$deps/include/"
  cp -r /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
fi

# The SDK comes from a folder the caller names, or is restored by name.
if [[ " $* " != *MURBO_WEBVIEW2_SDK_DIR=* ]] && ! command -v dotnet >/dev/null &&
  ! command -v curl >/dev/null; then
  echo "build-windows: Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2) is restored" \
    "with the .NET SDK's dotnet or, without it, with curl; neither is installed." \
    "Install curl (Debian: apt-get install curl) or the .NET SDK, or pass" \
    "-DMURBO_WEBVIEW2_SDK_DIR=<unpacked package>." >&2
  exit 1
fi

echo "build-windows: murbo-bingo.exe"
cmake --preset windows "$@" >/dev/null
# A signature is added after linking, in place: a program signed by an
# earlier build is linked anew, so that an unsigned build gives the linker's
# own bytes and a signed one signs them afresh.
exe=build/windows/bin/murbo-bingo.exe
signature=build/windows/signature.der
rm -f "$signature"
if [ -f "$exe" ] && command -v osslsigncode >/dev/null &&
  osslsigncode extract-signature -in "$exe" -out "$signature" >/dev/null 2>&1; then
  rm -f "$exe" "$signature"
fi
cmake --build --preset windows -j "$jobs"
if [ -n "${MURBO_SIGN_PFX:-}" ]; then
  scripts/sign-windows.sh "$exe"
  cmake --build --preset windows --target murbo-bingo-package
fi
