#!/usr/bin/env bash
# The habits the test command enforces, on the sources as they are:
#   - format: clang-format (.clang-format) finds nothing to change in host/
#   - tidy: clang-tidy (.clang-tidy) over the host's sources, with the Linux
#     build's compile_commands.json (scripts/build.sh first)
#   - eslint: ESLint (eslint.config.mjs) over dist/app.js and both variants of
#     the script the host injects before the page
#   - shellcheck: ShellCheck over every shell script of the repository
# Runs every check and fails at the end if any failed. Arguments name the
# checks to run (default: all).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source scripts/node-path.sh
step_scope="check: "
source scripts/lib.sh
build=build/linux

# The host's C++ sources under version control, as NUL-separated lists.
cxx_sources() { git ls-files -z 'host/*.cpp' 'host/*.hpp' 'host/*.h' 'host/*.c'; }

check_format() {
  cxx_sources | xargs -0 clang-format --dry-run --Werror
}

check_tidy() {
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "check: $build/compile_commands.json is missing; build first (scripts/build.sh)" >&2
    return 1
  fi
  # What the Linux build compiles: the Windows layer needs the mingw headers,
  # and the layering probes are meant not to compile.
  local files=()
  mapfile -d '' files < <(git ls-files -z 'host/*.cpp' ':!host/src/win/**' ':!host/tests/win/**' \
    ':!host/tests/layering/**')
  # Only the findings (and their notes) are printed; progress lines are not.
  run-clang-tidy -quiet -p "$build" -j "$jobs" "${files[@]}" 2>&1 |
    grep -vE '^(clang-tidy(-[0-9]+)? |Running clang-tidy|\[[0-9]+/[0-9]+\]|[0-9]+ warnings? generated|Suppressed [0-9]+ warnings|Use -header-filter)'
  return "${PIPESTATUS[0]}"
}

check_eslint() {
  local printer=$build/bin/murbo-print-injected-script variant
  if [ ! -x "$printer" ]; then
    echo "check: $printer is missing; build the tests first (scripts/build.sh)" >&2
    return 1
  fi
  mkdir -p build/lint
  for variant in webkit webview2; do
    "$printer" "$variant" | node -e '
      let text = "";
      process.stdin.on("data", (d) => (text += d)).on("end", () => process.stdout.write(JSON.parse(text).script + "\n"));
    ' >"build/lint/injected-$variant.js" || return 1
  done
  node_modules/.bin/eslint --max-warnings 0 dist/app.js build/lint/injected-webkit.js build/lint/injected-webview2.js
}

check_shellcheck() {
  local files=() file
  # Every *.sh, and the scripts without the suffix that start with a shell's #!.
  mapfile -d '' files < <(git ls-files -z '*.sh')
  while IFS= read -r -d '' file; do
    [[ $file == *.sh ]] && continue
    head -n 1 "$file" | grep -qE '^#!.*\b(ba)?sh\b' && files+=("$file")
  done < <(git ls-files -z)
  shellcheck -x "${files[@]}"
}

checks=("$@")
((${#checks[@]})) || checks=(format tidy eslint shellcheck)
for name in "${checks[@]}"; do
  case $name in
    format | tidy | eslint | shellcheck) step "$name" "check_$name" ;;
    *)
      echo "check: no check named $name (format, tidy, eslint, shellcheck)" >&2
      exit 2
      ;;
  esac
done

if ((${#failed[@]})); then
  echo "check: failed: ${failed[*]}"
  exit 1
fi
echo "check: all passed"
