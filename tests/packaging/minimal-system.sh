#!/usr/bin/env bash
# The Linux package on a bare Debian 12, as a user without anything else
# installs it: `apt install --no-install-recommends ./the.deb` into a
# minimal system (debootstrap minbase), then tests/packaging/minimal-system.mjs
# starts the installed program there on this machine's private X server and
# sound server and checks that the page's texts have real glyphs, that the
# roll and the chime are heard, and that the window has its themed icon.
#
#   tests/packaging/minimal-system.sh [--fresh] [--add|--remove PACKAGE]... [DEB]
#     DEB       default: the one murbo-bingo_*_amd64.deb in build/packages
#     --fresh   bootstrap again instead of using the cached system
#     --add     install PACKAGE with it (an alternative of a dependency)
#     --remove  take PACKAGE out again after the install (dependencies
#               ignored), to see which check fails without it
#
# Needs root (debootstrap, chroot, mounts) and the network to the Debian
# archive this machine's apt uses; runs itself under sudo when not root.
# The bootstrapped system is kept as a tarball (build/minimal-debian, some
# 200 MB) and the downloaded packages beside it (another 200 MB), so later
# runs take a minute or two; each run starts from the bare system again.
set -euo pipefail
self=$(realpath "$0")

fresh=0
deb=
add=()
remove=()
while (($#)); do
  case $1 in
    --fresh) fresh=1; shift ;;
    --add) add+=("$2"); shift 2 ;;
    --remove) remove+=("$2"); shift 2 ;;
    -*) echo "usage: $0 [--fresh] [--add|--remove PACKAGE]... [DEB]" >&2; exit 2 ;;
    *) deb=$(realpath "$1"); shift ;;
  esac
done
args=()
((fresh)) && args+=(--fresh)
for p in "${add[@]}"; do args+=(--add "$p"); done
for p in "${remove[@]}"; do args+=(--remove "$p"); done
[ -n "$deb" ] && args+=("$deb")
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -- "$BASH" "$self" "${args[@]}"
fi

cd "$(dirname "$self")/../.."
repo=$PWD
if [ -z "$deb" ]; then
  shopt -s nullglob
  found=(build/packages/murbo-bingo_*_amd64.deb)
  shopt -u nullglob
  ((${#found[@]} == 1)) || { echo "minimal-system: expected one murbo-bingo .deb in build/packages, found ${#found[@]}" >&2; exit 1; }
  deb=$repo/${found[0]}
fi

suite=bookworm
cache=$repo/build/minimal-debian
tarball=$cache/$suite-minbase.tar
archives=$cache/archives
root=$cache/root
say() { echo "minimal-system: $*"; }

# This machine's Debian archives for the suite, its updates and its security
# updates ("URI SUITE" lines), as its apt knows them.
archives_of_this_machine() {
  # shellcheck disable=SC2016 # apt's own placeholders
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
    awk -v s="$suite" '$3 == "main" && ($2 == s || $2 == s "-updates" || $2 == s "-security") { print $1, $2 }' | sort -u
}
sources=$(archives_of_this_machine)
mirror=$(awk -v s="$suite" '$2 == s { print $1; exit }' <<<"$sources")
[ -n "$mirror" ] || { echo "minimal-system: no Debian $suite archive in this machine's apt sources" >&2; exit 1; }

source scripts/chroot-lib.sh
mounted() { chroot_mounts "$root"; }
# Ends whatever still runs inside the new system and unmounts what is mounted there.
release() { chroot_release "$root"; }
cleanup() {
  release
  # Never into a mount: the X sockets and the package cache are bound in.
  if [ -z "$(mounted)" ]; then rm -rf --one-file-system "$root"; fi
  # Under sudo, the cache stays the user's, like the rest of the build tree.
  if [ -n "${SUDO_UID:-}" ] && [ -d "$cache" ]; then
    find "$cache" -path "$root" -prune -o -exec chown "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" {} + 2>/dev/null || true
  fi
}
# Left by a run that was killed.
release
if [ -n "$(mounted)" ]; then
  echo "minimal-system: cannot unmount what an earlier run left in $root: $(mounted | tr "\n" " ")" >&2
  exit 1
fi
trap cleanup EXIT

mkdir -p "$cache" "$archives/partial"
if ((fresh)) || [ ! -s "$tarball" ]; then
  say "bootstrapping a minimal Debian 12 (minbase) from $mirror"
  rm -rf --one-file-system "$cache/bootstrap"
  t0=$SECONDS
  debootstrap --variant=minbase "$suite" "$cache/bootstrap" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log" >&2
    exit 1
  }
  tar -C "$cache/bootstrap" -cf "$tarball.new" . && mv "$tarball.new" "$tarball"
  rm -rf --one-file-system "$cache/bootstrap"
  say "bootstrapped in $((SECONDS - t0)) s"
fi

rm -rf --one-file-system "$root"
mkdir -p "$root"
tar -C "$root" -xf "$tarball"

# What any machine has that a bare folder lacks: kernel file systems and the
# name server. The X sockets are this machine's (the tests' X server runs
# here, not in the new system, so that nothing but the package and what it
# pulls in is installed there).
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount --bind "$archives" "$root/var/cache/apt/archives"
awk '{ print "deb " $1 " " $2 " main" }' <<<"$sources" >"$root/etc/apt/sources.list"
# Downloads stay in the cache for the next run.
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/90keep"

t0=$SECONDS
say "apt install --no-install-recommends ./${deb##*/} (log: $cache/apt.log)"
cp "$deb" "$root/tmp/"
{
  chroot "$root" apt-get update &&
    DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get install -y --no-install-recommends "/tmp/${deb##*/}" "${add[@]}"
} >"$cache/apt.log" 2>&1 || {
  tail -n 30 "$cache/apt.log" >&2
  exit 1
}
# shellcheck disable=SC2016 # dpkg-query's own placeholder
say "installed in $((SECONDS - t0)) s: $(chroot "$root" dpkg-query -W -f '${Status}\n' | grep -c ' installed$') packages"

if ((${#remove[@]})); then
  say "removing again: ${remove[*]}"
  chroot "$root" dpkg --remove --force-depends "${remove[@]}" >>"$cache/apt.log" 2>&1
fi

# shellcheck source=scripts/node-path.sh
source scripts/node-path.sh
node "$repo/tests/packaging/minimal-system.mjs" "$root" "$deb"
