#!/usr/bin/env bash
# Lists the C++ files that clang-format (with the repository's .clang-format) would change and
# fails when there is one. With --fix it formats them in place instead. Needs clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format.sh: clang-format is needed (package clang-format)" >&2; exit 2; }
fix=0
[ "${1:-}" = "--fix" ] && fix=1
mapfile -d '' files < <(git ls-files -z -- '*.h' '*.hpp' '*.cpp' '*.cc' '*.c' ':!tests/fixtures/**')
if [ "$fix" -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 clang-format -i --style=file
  exit 0
fi
changed=()
for f in "${files[@]}"; do
  if ! clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    changed+=("$f")
  fi
done
if [ ${#changed[@]} -ne 0 ]; then
  printf '%s\n' "${changed[@]}"
  echo "check-format.sh: ${#changed[@]} file(s) need formatting (scripts/check-format.sh --fix)" >&2
  exit 1
fi
