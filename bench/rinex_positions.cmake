qv_add_benchmark(rinex_positions_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RinexPositionsBench.cpp
  LIBS GPSTk_tromek)
