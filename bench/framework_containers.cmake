qv_add_benchmark(framework_containers_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework_containers_bench.cpp
  LIBS QvOrvane)
