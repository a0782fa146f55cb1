# Sourced by the scripts: identity VALUE prints one value of the program's
# identity (version_text, identifier, package_name, product_name, company),
# as cmake/Identity.cmake defines it for the build.
identity() {
  local root env
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  env=$root/build/identity/identity.env
  # The same generation the build runs, without configuring a build.
  if [ ! -f "$env" ] || [ "$root/cmake/Identity.cmake" -nt "$env" ]; then
    cmake -DMURBO_IDENTITY_DIR="$root/build/identity" -P "$root/cmake/Identity.cmake" >&2 || return 1
  fi
  (
    # shellcheck source=/dev/null
    source "$env"
    case $1 in
      version_text) echo "$MURBO_VERSION" ;;
      identifier) echo "$MURBO_IDENTIFIER" ;;
      package_name) echo "$MURBO_PACKAGE_NAME" ;;
      product_name) echo "$MURBO_PRODUCT_NAME" ;;
      company) echo "$MURBO_PUBLISHER" ;;
      *)
        echo "identity: no value named $1" >&2
        exit 1
        ;;
    esac
  )
}
