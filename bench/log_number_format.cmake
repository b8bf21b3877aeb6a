# The log streams' number texts, in the notations and precisions the fix logs write.
qv_add_benchmark(log_number_format_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogNumberFormatBench.cpp
  LIBS QV-ZURODirizoz_tromek)
target_include_directories(log_number_format_bench PRIVATE ${CMAKE_SOURCE_DIR}/zurodirizoz/src)
