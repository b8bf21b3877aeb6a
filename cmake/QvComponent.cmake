# Helpers shared by the components' CMakeLists.

# qv_target_sources(<out-var> <target>...): the sources the given targets list,
# as full paths (for a target that compiles another's sources itself).
function(qv_target_sources out)
  set(found)
  foreach(target IN LISTS ARGN)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(part ${target} SOURCES)
    list(TRANSFORM part PREPEND ${dir}/)
    list(APPEND found ${part})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# qv_add_library(<name> SHARED|STATIC SOURCES <files>...): a library of the
# project, linked with the thread library.
function(qv_add_library name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC Threads::Threads)
endfunction()

# qv_layer_headers(<target> <folder>...): publishes the headers of the given
# folders (relative to the current source folder, not their subfolders) under
# an include root of the target's own, at the same relative paths. A consumer
# sees only the headers of the targets it links, so an include that crosses
# the layers the wrong way fails to build.
function(qv_layer_headers target)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/include/${target})
  foreach(folder IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(h IN LISTS headers)
      get_filename_component(name ${h} NAME)
      file(CREATE_LINK ${h} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# Adds every folder with a CMakeLists.txt inside a tests/ folder below the
# current source folder (tests/CMakeLists.txt, or tests/<area>/CMakeLists.txt
# for areas kept apart); a folder inside an added one is left to its parent.
function(qv_add_test_folders)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(FILTER lists INCLUDE REGEX "/tests/(.*/)?CMakeLists.txt$")
  list(SORT lists)
  set(added)
  foreach(l IN LISTS lists)
    get_filename_component(dir ${l} DIRECTORY)
    set(inside FALSE)
    foreach(a IN LISTS added)
      string(FIND "${dir}/" "${a}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND added ${dir})
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
      add_subdirectory(${dir} ${CMAKE_CURRENT_BINARY_DIR}/${rel})
    endif()
  endforeach()
endfunction()
