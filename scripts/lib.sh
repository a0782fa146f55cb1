# shellcheck shell=bash
# Sourced by the scripts (source scripts/lib.sh, from the repository's root):
# what several of them share.
#
#   jobs              how many build jobs to run: the processors, at most 8
#                     on this shared machine; MURBO_JOBS overrides
#   step NAME CMD...  runs CMD under a heading, says how it went and how long
#                     it took, and adds NAME to the array `failed` when it
#                     failed, so that a script runs every step and reports at
#                     its end; step_mark and step_scope shape the heading
#                     ("=== unit", "--- windows: pe")
#   load_identity     sets version, id, package, product and company from the
#                     program's identity (cmake/Identity.cmake)
#   write_checksums DIR  writes DIR/SHA256SUMS over the packages in DIR

if [ -n "${MURBO_JOBS:-}" ]; then
  jobs=$MURBO_JOBS
else
  jobs=$(nproc)
  if ((jobs > 8)); then jobs=8; fi
fi

failed=()
step_mark=${step_mark:----}
step_scope=${step_scope:-}
step() {
  local name=$1 start=$SECONDS
  shift
  echo "$step_mark $step_scope$name"
  if "$@"; then
    echo "$step_mark $step_scope$name: ok ($((SECONDS - start)) s)"
  else
    echo "$step_mark $step_scope$name: FAILED ($((SECONDS - start)) s)"
    failed+=("$name")
  fi
}

# The identity as the build generates it, made here by the same CMake code
# (script mode) so that no build needs to be configured first.
load_identity() {
  local root env
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  env=$root/build/identity/identity.env
  if [ ! -f "$env" ] || [ "$root/cmake/Identity.cmake" -nt "$env" ] ||
    [ -n "$(find "$root/cmake/identity" -newer "$env" -print -quit)" ]; then
    cmake -DMURBO_IDENTITY_DIR="$root/build/identity" -P "$root/cmake/Identity.cmake" >&2 || return 1
  fi
  # shellcheck source=/dev/null
  source "$env" || return 1
  # shellcheck disable=SC2034 # the names the scripts use
  version=$MURBO_VERSION id=$MURBO_IDENTIFIER package=$MURBO_PACKAGE_NAME \
    product=$MURBO_PRODUCT_NAME company=$MURBO_PUBLISHER
}

# Writes build/packages/SHA256SUMS anew over the packages there, the file a
# user checks a download against (sha256sum --check).
write_checksums() {
  local out=$1
  (cd "$out" && find . -maxdepth 1 -type f \( -name '*.deb' -o -name '*.exe' -o -name '*.zip' \) -printf '%f\n' |
    LC_ALL=C sort | xargs -r sha256sum >SHA256SUMS)
}
