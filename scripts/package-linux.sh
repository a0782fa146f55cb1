#!/usr/bin/env bash
# Builds the Linux package build/packages/murbo-bingo_<version>_amd64.deb:
#   1. the program alone, Debian's build flags (hardening included), in
#      build/package-linux/build;
#   2. the package tree, in Debian's layout for games: /usr/games/murbo-bingo
#      (stripped), the desktop entry, the AppStream metainfo, hicolor icons
#      rendered from art/ (and the symbolic one), the manual page in
#      section 6, copyright and changelog;
#   3. the control file (Section: games), its dependencies computed by
#      dpkg-shlibdeps plus the fonts and the sound output the page needs, and
#      dpkg-deb with fixed owners and times, so that the same commit gives
#      the same bytes.
# Version, identifier and maker come from the program's identity; the desktop
# entry, metainfo, manual page and changelog are the ones the configure step
# writes from their templates (cmake/ShippedFiles.cmake). The home page (and
# under it the screenshot) defaults to the identifier's domain;
# MURBO_HOMEPAGE and MURBO_MAINTAINER set them for a publication.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib.sh
load_identity
arch=$(dpkg --print-architecture)

# One time for every file and the release: the commit's.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH

work=$root/build/package-linux
stage=$work/root
out=$root/build/packages
deb=$out/${package}_${version}_${arch}.deb

echo "package-linux: building $package $version with Debian's build flags"
(
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  eval "$(dpkg-buildflags --export=sh)"
  cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DMURBO_BUILD_TESTS=OFF -DMURBO_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$work/build" --target murbo-bingo -j "$jobs"
)
shipped=$work/build/packaging
# shellcheck source=/dev/null
source "$shipped/release.env"
homepage=$MURBO_HOMEPAGE
maintainer=$MURBO_MAINTAINER

echo "package-linux: package tree"
rm -rf "$stage"
umask 022
mkdir -p "$stage/DEBIAN" "$out"
DESTDIR=$stage cmake --install "$work/build" >/dev/null
# A game's program goes to /usr/games (Debian policy 11.11).
mkdir -p "$stage/usr/games"
mv "$stage/usr/bin/$package" "$stage/usr/games/$package"
rmdir "$stage/usr/bin"
program=$stage/usr/games/$package
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$program"

share=$stage/usr/share
install -D -m 0644 "$shipped/$id.desktop" "$share/applications/$id.desktop"
install -D -m 0644 "$shipped/$id.metainfo.xml" "$share/metainfo/$id.metainfo.xml"

# Each size from the drawing made for it: the 16-pixel one, the simplified
# one up to 32 pixels, the full one above; re-encoded without metadata so
# that a second run gives the same bytes. Nothing above 256 (the SVG serves
# larger): a window named by its themed icon offers every size of it to an
# X desktop in one property, and GTK drops the sizes that follow one that
# would overflow it, which a 512-pixel image does, taking the 16 with it.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 22 24 32 48 64 128 256; do
  case $size in
    16) src=art/icon-16.svg ;;
    22 | 24 | 32) src=art/icon-small.svg ;;
    *) src=art/icon.svg ;;
  esac
  dir=$share/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" -o "$tmp/raw.png" "$src"
  /usr/bin/convert "$tmp/raw.png" -strip -define png:exclude-chunks=all -define png:include-chunk=none \
    -define png:color-type=6 -define png:bit-depth=8 -interlace none "PNG32:$dir/$id.png"
done
install -D -m 0644 art/icon.svg "$share/icons/hicolor/scalable/apps/$id.svg"
# One colour, for panels and menus that draw symbolic icons.
install -D -m 0644 art/icon-symbolic.svg "$share/icons/hicolor/symbolic/apps/$id-symbolic.svg"

mkdir -p "$share/man/man6" "$share/doc/$package"
gzip -9n <"$shipped/$package.6" >"$share/man/man6/$package.6.gz"
install -m 0644 packaging/linux/copyright "$share/doc/$package/copyright"
gzip -9n <"$shipped/changelog" >"$share/doc/$package/changelog.gz"

# Dependencies from the libraries the program links; dpkg-shlibdeps reads
# them from a source package's control file, so it gets a minimal one.
mkdir -p "$tmp/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$tmp/src/debian/control"
depends=$(cd "$tmp/src" && dpkg-shlibdeps -O -e "$program" 2>"$tmp/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p') || {
  cat "$tmp/shlibdeps.log" >&2
  exit 1
}
[ -n "$depends" ] || { echo "package-linux: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# What no library link shows. Every text of the page is Japanese, so without
# a Japanese face it is all boxes (a Japanese gothic face other than Noto CJK
# serves as well); Symbola has the full-screen button's mark (U+26F6), which
# the usual desktop fonts lack. The drum roll and the chime reach the
# speakers through GStreamer's autoaudiosink and PulseAudio sink (PipeWire's
# PulseAudio service included), both in the good plugins (Debian 12's
# gstreamer1.0-pulseaudio is an empty transitional package); the web view
# depends on them today, but for its own reasons, so they are named here
# too. Without any of them the program does not work as meant, hence Depends.
depends+=", fonts-noto-cjk | fonts-japanese-gothic, fonts-symbola, gstreamer1.0-plugins-good"

find "$stage" -path "$stage/DEBIAN" -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
  (cd "$stage" && xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
installed_size=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Section: games
Priority: optional
Homepage: $homepage
Description: bingo caller for the numbers 1 to 75
 $product draws the bingo numbers 1 to 75 on a big screen: Start spins
 a big number under a drum roll, and the next press draws one number,
 uniformly and from a cryptographic source, and reveals it with a chime.
 .
 The screen shows the counts, the last twenty calls and a 75-cell board,
 in Japanese, and can go full screen. Every draw is saved, so a game
 survives closing the program. It needs no network.
EOF
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package-linux: $deb"
write_checksums "$out"
