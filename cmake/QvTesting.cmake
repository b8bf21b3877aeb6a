# qv_add_gtest(<name>
#   SOURCES <files>...            test sources
#   [LIBS <targets>...]           libraries under test
#   [RESOURCE_LOCK <names>...]    tests that must not run at the same time (fixed ports)
#   [LABELS <labels>...]          CTest labels (tsan: also run under ThreadSanitizer)
#   [FIXED_PORTS]                 binds fixed ports: runs through qv_fixed_port_command
#   [NO_MAIN]                     the sources bring their own main()
#   [TIMEOUT <seconds>])          default 300
#
# Builds a GoogleTest executable and registers it with CTest. Each test runs in
# its own empty working folder (logs written to the working folder land there).
# QV_SOURCE_DIR and QV_TEST_DATA_DIR (the folder's data/ subfolder) are defined
# for the sources.

# The command line that runs a fixed-port test: in a network namespace of its
# own where the tests run as root and unshare -n works, else as it stands
# (cmake/InOwnNetwork.sh decides when the test runs and says which).
set(QV_IN_OWN_NETWORK ${CMAKE_CURRENT_LIST_DIR}/InOwnNetwork.sh)
function(qv_fixed_port_command out)
  set(${out} /bin/sh ${QV_IN_OWN_NETWORK} ${ARGN} PARENT_SCOPE)
endfunction()

function(qv_add_gtest name)
  cmake_parse_arguments(ARG "NO_MAIN;FIXED_PORTS" "TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock Threads::Threads)
  # Doubles shared by the tests of every folder (NotCountedObject.h, FakeChannel.h, ...).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/framework/Common/tests/support)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gmock_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(wd ${CMAKE_CURRENT_BINARY_DIR}/${name}.wd)
  file(MAKE_DIRECTORY ${wd})
  set(command ${name})
  if(ARG_FIXED_PORTS)
    qv_fixed_port_command(command $<TARGET_FILE:${name}>)
  endif()
  add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${wd})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
endfunction()
