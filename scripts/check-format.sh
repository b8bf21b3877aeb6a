#!/usr/bin/env bash
# Checks that every C and C++ source the repository tracks is laid out as .clang-format says.
# With --fix, rewrites them in place instead. Lists the files that differ and exits 1 if any do.
# Also refuses an include that climbs out of its folder ("../") outside tests/ folders: such an
# include reaches past the headers a library's links give it, so the layer walls would not hold.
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

climbing=$(printf '%s\0' "${files[@]}" | grep -zv '\(^\|/\)tests/' |
  xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?\.\./' || true)
if [ -n "$climbing" ]; then
  echo "format: these includes climb out of their folder (include by the path a linked library publishes):"
  echo "$climbing" | sed 's/^/  /'
  exit 1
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
