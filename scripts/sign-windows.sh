#!/usr/bin/env bash
# Signs Windows programs in place (Authenticode, SHA-256) with Debian's
# osslsigncode, when the builder names a certificate:
#   MURBO_SIGN_PFX            the PKCS#12 file with the certificate and its key
#   MURBO_SIGN_PASSWORD       its password (unset: none)
#   MURBO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (unset: no time
#                             stamp; the signature then ends with the
#                             certificate's validity)
# Without MURBO_SIGN_PFX it changes nothing: unsigned is the default.
# A file that is signed already gets the new signature in place of the old.
#   usage: sign-windows.sh FILE...
set -euo pipefail
# shellcheck source=scripts/help.sh
source "$(dirname "$0")/help.sh" "$0" "$@"
[ -n "${MURBO_SIGN_PFX:-}" ] || exit 0
command -v osslsigncode >/dev/null ||
  { echo "sign-windows: osslsigncode is missing (scripts/setup.sh installs it)" >&2; exit 1; }
[ -r "$MURBO_SIGN_PFX" ] ||
  { echo "sign-windows: MURBO_SIGN_PFX names no readable file: $MURBO_SIGN_PFX" >&2; exit 1; }
for file in "$@"; do
  args=(sign -pkcs12 "$MURBO_SIGN_PFX" -readpass /dev/stdin -h sha256 -n "MURBO BINGO"
    -in "$file" -out "$file.signed")
  [ -z "${MURBO_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$MURBO_SIGN_TIMESTAMP_URL")
  # The password on standard input, never on a command line others can read.
  if ! printf '%s' "${MURBO_SIGN_PASSWORD:-}" | osslsigncode "${args[@]}" >"$file.sign-log" 2>&1; then
    cat "$file.sign-log" >&2
    rm -f "$file.signed" "$file.sign-log"
    echo "sign-windows: could not sign $file" >&2
    exit 1
  fi
  rm -f "$file.sign-log"
  mv "$file.signed" "$file"
  echo "sign-windows: signed ${file##*/}"
done
