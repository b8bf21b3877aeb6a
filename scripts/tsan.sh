#!/usr/bin/env bash
# Builds the framework foundation tests, the remote-transport tests, the
# raw-socket channel tests, the device manager's connection tests, the HiSLIP
# end-to-end tests, the signalling stand-in's two-thread test and the server's
# measurement tests with ThreadSanitizer in build/tsan and runs them.
# Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON
cmake --build "$build" -j "${QV_JOBS:-4}" --target \
  framework_sync_tests framework_thread_tests framework_thread_pool_tests \
  framework_error_tests framework_fatal_report_tests corvel_thread_tests \
  framework_channel_tests framework_socket_tests framework_tcp_server_tests \
  ethernet_channel_tests device_manager_tests framework_hislip_end_to_end_tests \
  server_measurement_tests server_configuration_handler_tests

export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
ctest --test-dir "$build" --output-on-failure \
  -R '^(framework_(sync|thread|thread_pool|error|fatal_report|channel|socket|tcp_server)|ethernet_channel|device_manager|framework_hislip_end_to_end|corvel_thread|server_measurement|server_configuration_handler)_tests$' "$@"
