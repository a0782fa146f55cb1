#!/usr/bin/env bash
# The README's two commands on a new Debian 12, as a newcomer would run them.
#
# Bootstraps a minimal Debian 12 (debootstrap minbase with git, sudo and
# ca-certificates, from the Debian mirror this machine's apt already uses) into
# a folder, adds a user with sudo, clones this repository's current commit
# into the user's home and runs there, as that user:
#   1. bash scripts/start.sh, on a private X server, until its window shows the
#      page; then the window is closed (Alt+F4) and the command must end with 0;
#   2. bash scripts/test.sh, to its end.
# The new system has no NuGet configuration, no .NET SDK and no variable
# naming certificates: only this machine's authorities in its store.
# Prints each command's time and result; their output goes to log files.
# Needs root (debootstrap, chroot, mounts) and some 10 GB of disk.
#
#   scripts/fresh-machine-check.sh [--dir DIR] [--rev REV] [--only start|test] [--as-root] [--keep]
#     --dir   where the new system goes (default build/fresh-debian12; emptied first)
#     --rev   the commit to clone (default HEAD; uncommitted changes are not in it)
#     --only  run only one of the two commands
#     --as-root  run the commands as root instead of the user with sudo
#     --keep  keep the new system afterwards (default: removed, logs kept)
# The whole script is one block, read before it runs: editing this file
# during the hour a check takes does not change the running check.
{
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/help.sh scripts/fresh-machine-check.sh "$@"
repo=$PWD

dir=$repo/build/fresh-debian12
rev=HEAD
only=
keep=0
as_root=0
while (($#)); do
  case $1 in
    --dir) dir=$(realpath -m "$2"); shift 2 ;;
    --rev) rev=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --as-root) as_root=1; shift ;;
    *) echo "usage: $0 [--dir DIR] [--rev REV] [--only start|test] [--as-root] [--keep] (--help: more)" >&2; exit 2 ;;
  esac
done
case $only in '' | start | test) ;; *) echo "fresh-check: --only takes start or test" >&2; exit 2 ;; esac
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: needs root (debootstrap, chroot and mounts)" >&2; exit 1; }
commit=$(git rev-parse --verify "$rev^{commit}")
if [ "$rev" = HEAD ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "fresh-check: note: uncommitted changes are not checked, only commit ${commit:0:12}"
fi

root=$dir/root
logs=$dir/logs
user=newcomer
suite=bookworm

say() { echo "fresh-check: $*"; }
elapsed() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# This machine's tools for the check itself.
tools=(debootstrap xvfb openbox xdotool x11-utils x11-apps git)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v node >/dev/null || missing+=(nodejs)
if ((${#missing[@]})); then
  say "installing on this machine: ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=1200 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Debian archive this machine already uses (its main suite, not -security
# or -updates), from either kind of apt source list.
mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '$1 == "deb" {
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) == suite) { print $i; exit }
    }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '
      function flush() { if (deb && ours && uri != "") { print uri; exit } deb = 0; ours = 0; uri = "" }
      FNR == 1 { flush() }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) ours = 1 }
      END { flush() }' "$file"
  done
}
url=$(mirror | head -n 1)
[ -n "$url" ] || { echo "fresh-check: no Debian $suite archive in this machine's apt sources" >&2; exit 1; }

# Everything mounted into the new system, and every process still running in
# it, goes when the check ends; the folder only when nothing is mounted in it.
source scripts/chroot-lib.sh
mounted() { chroot_mounts "$root"; }
# shellcheck disable=SC2317 # reached through the EXIT trap
cleanup() {
  chroot_release "$root"
  if ((keep == 0)) && [ -d "$root" ]; then
    if [ -z "$(mounted)" ]; then
      rm -rf --one-file-system "$root"
    else
      echo "fresh-check: $root still has mounts; not removed" >&2
    fi
  fi
}

if [ -n "$(mounted)" ]; then
  echo "fresh-check: $root has mounts from an earlier run; unmount them first: $(mounted | tr '\n' ' ')" >&2
  exit 1
fi
trap cleanup EXIT
rm -rf --one-file-system "$dir"
mkdir -p "$root" "$logs"

say "bootstrapping a minimal Debian 12 into $root (minbase + git, sudo, ca-certificates)"
t0=$SECONDS
debootstrap --variant=minbase --include=git,sudo,ca-certificates "$suite" "$root" "$url" >"$logs/debootstrap.log" 2>&1 || {
  tail -n 20 "$logs/debootstrap.log" >&2
  exit 1
}
say "bootstrapped in $(elapsed $((SECONDS - t0))); apt sources: $(grep -c '^deb ' "$root/etc/apt/sources.list") one-line entries in /etc/apt/sources.list"

# What any machine has that a bare folder lacks: kernel file systems, the
# name server, a host name that resolves.
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
# X servers are found by the sockets in /tmp/.X11-unix and, on Linux, by
# abstract sockets shared with this machine: the new system sees this
# machine's sockets too, so that a test picking a free display number there
# does not take one this machine already uses.
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp /etc/hosts "$root/etc/hosts"
hostname >"$root/etc/hostname"

# The certificates this machine trusts (a network that inspects TLS brings
# its own authority), added to the new system's store as any machine on that
# network has them; nothing else: no variable tells a program where they are.
cp /etc/ssl/certs/ca-certificates.crt "$root/usr/local/share/ca-certificates/this-machine.crt"
chroot "$root" update-ca-certificates >/dev/null 2>&1

if ((as_root)); then
  user=root
  home=/root
else
  chroot "$root" useradd --create-home --shell /bin/bash "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  chmod 0440 "$root/etc/sudoers.d/$user"
  home=/home/$user
fi
# No NuGet configuration and no .NET SDK, as on any new machine: the build
# must find its NuGet source by itself.
git clone --quiet --no-checkout "$repo" "$root$home/murbo-bingo"
git -C "$root$home/murbo-bingo" checkout --quiet --detach "$commit"
chroot "$root" chown -R "$user:$user" "$home"
say "cloned ${commit:0:12} into $home/murbo-bingo; running as $user$( ((as_root)) || echo ' (sudo without a password)')"

as_user() { chroot "$root" /usr/sbin/runuser -l "$user" -c "cd ~/murbo-bingo && $1"; }
status=0

if [ "$only" != test ]; then
  say "1. bash scripts/start.sh (log: $logs/start.log)"
  t0=$SECONDS
  set +e
  # shellcheck disable=SC2016 # $0, $1 and $DISPLAY are the inner shell's
  result=$(node tests/packaging/start-and-close.mjs --log "$logs/start.log" --timeout 3600 -- \
    bash -c 'exec chroot "$0" /usr/sbin/runuser -l "$1" -c "cd ~/murbo-bingo && DISPLAY=$DISPLAY bash scripts/start.sh"' "$root" "$user")
  code=$?
  set -e
  fields() { node -e 'const r = JSON.parse(process.argv[1]); console.log(process.argv.slice(2).map((k) => r[k] ?? "").join(" "))' "$result" "$@"; }
  read -r window_ms page_ms exit_code <<<"$(fields windowMs pageMs exitCode)"
  if ((code == 0)); then
    say "start.sh: ok in $(elapsed $((SECONDS - t0))): window after $((window_ms / 1000)) s, page shown after $((page_ms / 1000)) s, exit $exit_code after Alt+F4"
  else
    status=1
    say "start.sh: FAILED after $(elapsed $((SECONDS - t0))): $(node -e 'console.log(JSON.parse(process.argv[1]).error)' "$result" 2>/dev/null || echo "$result")"
    tail -n 30 "$logs/start.log" | sed 's/^/  | /'
  fi
fi

if [ "$only" != start ]; then
  say "2. bash scripts/test.sh (log: $logs/test.log)"
  t0=$SECONDS
  set +e
  as_user 'bash scripts/test.sh' >"$logs/test.log" 2>&1 </dev/null
  code=$?
  set -e
  if ((code == 0)); then
    say "test.sh: ok in $(elapsed $((SECONDS - t0))): $(grep -cE '^=== .*: ok( \(.*\))?$' "$logs/test.log") stages ok"
  else
    status=1
    say "test.sh: FAILED (exit $code) after $(elapsed $((SECONDS - t0))); $(grep -E '^failed stages:' "$logs/test.log" || echo 'no stage summary')"
    tail -n 40 "$logs/test.log" | sed 's/^/  | /'
  fi
fi

if ((status == 0)); then say "both commands passed on a fresh Debian 12"; else say "FAILED"; fi
exit "$status"
}
