#!/usr/bin/env bash
# Installs what is needed, checks the sources' layout (scripts/check-format.sh), builds
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then checks
# the framework's lock annotations with clang (scripts/clang-check.sh). Extra arguments go
# to ctest (for example -R toolkit).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/check-format.sh

build=build/test
jobs=$(nproc)
# -O1 with line tables: full stack traces at half the compile time of -O2 -g.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DQV_SANITIZE=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

scripts/clang-check.sh
