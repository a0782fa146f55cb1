# shellcheck shell=bash
# Sourced (source scripts/chroot-lib.sh, from the repository's root) by the
# scripts that run a minimal Debian system in a folder with chroot: what ends
# it.
#
#   chroot_mounts ROOT   what is mounted at ROOT or below it, deepest first
#   chroot_release ROOT  ends every process whose root is ROOT, then unmounts
#                        what is mounted there (lazily: a busy mount goes
#                        once its last user has)

chroot_mounts() {
  awk -v r="$1" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts | sort -r
}

chroot_release() {
  local root=$1 pid link m
  for pid in /proc/[0-9]*; do
    link=$(readlink "$pid/root" 2>/dev/null) || continue
    if [ "$link" = "$root" ]; then kill -KILL "${pid#/proc/}" 2>/dev/null || true; fi
  done
  # The killed processes let go of their mounts.
  sleep 1
  for m in $(chroot_mounts "$root"); do umount -l "$m" 2>/dev/null || true; done
}
