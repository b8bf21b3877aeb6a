#!/usr/bin/env bash
# Builds the framework's five libraries, the server's library and the signalling
# stand-in with clang in build/clang, with the thread-safety analysis as errors,
# so that the QV_GUARDED_BY / QV_REQUIRES annotations
# (framework/API/Inc/Core/QvThreadAnnotations.h) and the stand-in's CORVEL_ ones
# (corvel/include/Corvel/Mutex.h) are checked.
# No tests and no benchmarks; -O0 without debug information keeps it cheap.
# JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/clang
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" \
  -DCMAKE_CXX_FLAGS="-Wthread-safety -Werror=thread-safety" \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs" --target \
  QvOrvaneFoundation QvOrvaneParser QvOrvaneManager QvOrvaneDeviceManager QvOrvaneTransports \
  Corvel TavironServer
