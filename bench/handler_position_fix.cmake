# One 8-satellite GNSS position fix of the handler, from a simulated device report, and
# the same fix through the C interface with both of its logs written to files.
qv_add_benchmark(handler_position_fix_bench
  SOURCES ${CMAKE_SOURCE_DIR}/bench/HandlerPositionFixBench.cpp
          ${CMAKE_SOURCE_DIR}/zurodirizoz/tests/fix/ScenarioGenerator.cpp
  LIBS QV-ZURODirizoz_tromek Wrapper_tromek)
target_include_directories(handler_position_fix_bench PRIVATE ${CMAKE_SOURCE_DIR}/zurodirizoz/tests/fix)
