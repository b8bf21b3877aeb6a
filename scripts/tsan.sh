#!/usr/bin/env bash
# Builds the tests labelled "tsan" (threads, thread pool, error reports,
# sockets, channels, the signalling stand-in's two-thread test, the server's
# measurement tests and others that run threads) with ThreadSanitizer in
# build/tsan and runs them. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON
# In this project a test is named after its executable.
mapfile -t targets < <(ctest --test-dir "$build" -N -L '^tsan$' | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ ${#targets[@]} -eq 0 ]; then
  echo "tsan: no test carries the label tsan" >&2
  exit 1
fi
cmake --build "$build" -j "${QV_JOBS:-4}" --target "${targets[@]}"

export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
ctest --test-dir "$build" --output-on-failure -L '^tsan$' "$@"
