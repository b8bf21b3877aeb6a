# One 8-satellite RAIM fix of the toolkit's solver over real broadcast ephemerides.
qv_add_benchmark(prsolution_otdoa_bench
  SOURCES ${CMAKE_SOURCE_DIR}/bench/PRSolutionOtdoaBench.cpp
          ${CMAKE_SOURCE_DIR}/toolkit/tests/fix/SyntheticSky.cpp
  LIBS GPSTk_tromek)
target_include_directories(prsolution_otdoa_bench PRIVATE ${CMAKE_SOURCE_DIR}/toolkit/tests/fix)
