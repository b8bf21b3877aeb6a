#!/usr/bin/env bash
# Checks that every C and C++ source the repository tracks is laid out as .clang-format says.
# With --fix, rewrites them in place instead. Lists the files that differ and exits 1 if any do.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(--dry-run --Werror)
if [ "${1:-}" = "--fix" ]; then
  mode=(-i)
fi

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
else
  mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
    -o -name '*.h' -o -name '*.hpp' \) -print | sed 's|^\./||' | sort)
fi

if [ "${mode[0]}" = "-i" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 clang-format -i
  exit 0
fi

bad=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 sh -c \
  'for f; do clang-format --dry-run --Werror "$f" > /dev/null 2>&1 || echo "$f"; done' sh | sort)
if [ -n "$bad" ]; then
  echo "format: these files differ from .clang-format (scripts/check-format.sh --fix rewrites them):"
  echo "$bad" | sed 's/^/  /'
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
