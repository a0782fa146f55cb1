# Sourced by the packaging scripts: identity VALUE prints one value of the
# program's identity (version_text, identifier, package_name, product_name,
# company) as compiled into the program, from host/src/core.
identity() {
  local value
  value=$(sed -n "s/^ *identity\\.$1 = \"\\([^\"]*\\)\";.*/\\1/p" "$(dirname "${BASH_SOURCE[0]}")"/../host/src/core/*.cpp | sort -u)
  if [ -z "$value" ] || [ "$(wc -l <<<"$value")" -ne 1 ]; then
    echo "cannot read identity.$1 from host/src/core" >&2
    return 1
  fi
  echo "$value"
}
