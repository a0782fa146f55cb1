#!/usr/bin/env bash
# The habits the test command enforces, on the sources as they are:
#   - format: clang-format (.clang-format) finds nothing to change in host/
#     and in the benchmarks' C programs (bench/)
#   - tidy: clang-tidy (.clang-tidy) over the host's sources, with the Linux
#     build's compile_commands.json (scripts/build.sh first)
#   - tidy-windows: the same over the Windows layer and its tests, with the
#     cross build's compile_commands.json (scripts/build-windows.sh first)
#   - eslint: ESLint (eslint.config.mjs) over dist/app.js, both variants of
#     the script the host injects before the page, and every Node.js module
#     (the tests, the benchmarks, the tools)
#   - python: pyflakes over every Python file (the Windows checks, the build's
#     helpers, the picture generators)
#   - shellcheck: ShellCheck over every shell script of the repository
#   - whitespace: what .editorconfig asks of every text file: LF line ends, no
#     trailing spaces (Markdown aside), no tab indents, a final newline
# Runs every check and fails at the end if any failed. Arguments name the
# checks to run (default: all).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source scripts/node-path.sh
step_scope="check: "
source scripts/lib.sh
build=build/linux

# The host's C++ sources and the benchmarks' C programs under version
# control, as NUL-separated lists.
cxx_sources() { git ls-files -z 'host/*.cpp' 'host/*.hpp' 'host/*.h' 'host/*.c' 'bench/*.c' 'bench/*.h'; }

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

check_tidy_windows() {
  local windows=build/windows
  if [ ! -f "$windows/compile_commands.json" ]; then
    echo "check: $windows/compile_commands.json is missing; build first (scripts/build-windows.sh)" >&2
    return 1
  fi
  # clang reads the mingw g++ commands as they are, but needs the target and
  # the C++ library's headers named; its own builtin headers replace GCC's.
  local gcc
  gcc=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  local args=(-extra-arg=--target=x86_64-w64-mingw32
    "-extra-arg=-isystem$gcc/include/c++" "-extra-arg=-isystem$gcc/include/c++/x86_64-w64-mingw32"
    -extra-arg=-isystem/usr/x86_64-w64-mingw32/include)
  local files=()
  mapfile -d '' files < <(git ls-files -z 'host/src/win/*.cpp' 'host/tests/win/*.cpp')
  run-clang-tidy -quiet -p "$windows" -j "$jobs" "${args[@]}" "${files[@]}" 2>&1 |
    grep -vE '^(clang-tidy(-[0-9]+)? |Running clang-tidy|\[[0-9]+/[0-9]+\]|[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter)'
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
  # The save-status script beside it, in both channels' variants.
  for variant in webkit webview2; do
    "$build/bin/murbo-print-save-status" "$variant" saving | node -e '
      let text = "";
      process.stdin.on("data", (d) => (text += d)).on("end", () => process.stdout.write(JSON.parse(text).script + "\n"));
    ' >"build/lint/injected-save-status-$variant.js" || return 1
  done
  local modules=()
  mapfile -d '' modules < <(git ls-files -z '*.mjs')
  node_modules/.bin/eslint --max-warnings 0 dist/app.js build/lint/injected-webkit.js build/lint/injected-webview2.js \
    build/lint/injected-save-status-webkit.js build/lint/injected-save-status-webview2.js "${modules[@]}"
}

check_python() {
  command -v pyflakes3 >/dev/null || { echo "check: pyflakes3 is missing (scripts/setup.sh installs it)" >&2; return 1; }
  git ls-files -z '*.py' | xargs -0 pyflakes3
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

check_whitespace() {
  # Bytes kept as they are: the fuzz inputs, and the lock file dotnet writes.
  local skip=(':!host/fuzz/corpus/**' ':!cmake/webview2-sdk/packages.lock.json')
  local status=0 file
  git grep -nIE ' +$' -- ':!*.md' "${skip[@]}" && { echo "check: trailing spaces (above)" >&2; status=1; }
  git grep -nIP '^\t' -- ':!Makefile' ':!*.mk' "${skip[@]}" && { echo "check: tab indents (above)" >&2; status=1; }
  git grep -nIP '\r$' -- "${skip[@]}" && { echo "check: CR LF line ends (above)" >&2; status=1; }
  while IFS= read -r -d '' file; do
    if [ -s "$file" ] && grep -Iq . "$file" && [ -n "$(tail -c 1 "$file")" ]; then
      echo "check: $file does not end with a newline" >&2
      status=1
    fi
  done < <(git ls-files -z -- "${skip[@]}")
  return "$status"
}

checks=("$@")
# tidy-windows only on request: it needs the cross build (scripts/test.sh runs
# it after the Windows stage).
((${#checks[@]})) || checks=(format tidy eslint python shellcheck whitespace)
for name in "${checks[@]}"; do
  case $name in
    format | tidy | tidy-windows | eslint | python | shellcheck | whitespace) step "$name" "check_${name//-/_}" ;;
    *)
      echo "check: no check named $name (format, tidy, tidy-windows, eslint, python, shellcheck, whitespace)" >&2
      exit 2
      ;;
  esac
done

if ((${#failed[@]})); then
  echo "check: failed: ${failed[*]}"
  exit 1
fi
echo "check: all passed"
