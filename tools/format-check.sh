#!/usr/bin/env bash
# Checks that every C++ source and header of the tree is formatted as .clang-format says
# (clang-format --dry-run --Werror); names each file that is not and exits 1.
#
#   tools/format-check.sh          check
#   tools/format-check.sh --fix    format those files in place instead
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || {
  echo "format check: clang-format is not installed" >&2
  exit 1
}
# The tracked files when this is a git checkout, else every source below the tree.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) \
    -type f -print | sed 's|^\./||' | sort)
fi
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  echo "format check: ${#files[@]} files formatted with $(clang-format --version)"
  exit 0
fi
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format check: ${#unformatted[@]} of ${#files[@]} files are not formatted" \
    "($(clang-format --version)); tools/format-check.sh --fix formats them:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format check: all ${#files[@]} files formatted"
