# Parsing and executing a program message of ten commands over the parser
# tests' fixture tree.
set(scpi_parser_test_dir ${CMAKE_SOURCE_DIR}/framework/ScpiDeviceManager/ScpiManager/ScpiParser/tests/parser)
qv_add_benchmark(scpi_parser_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScpiParserBench.cpp
          ${scpi_parser_test_dir}/FixtureTree.cpp
  LIBS QvOrvane)
target_include_directories(scpi_parser_bench PRIVATE ${scpi_parser_test_dir}
  ${CMAKE_SOURCE_DIR}/framework/Common/tests/support)
