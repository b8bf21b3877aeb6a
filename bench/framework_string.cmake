qv_add_benchmark(framework_string_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework_string_bench.cpp
  LIBS QvOrvane)
