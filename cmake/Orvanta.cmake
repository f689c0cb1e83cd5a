# Helpers shared by every deliverable's CMakeLists.txt.

# A shared library of the suite: hidden symbols, its own calls never bound to another deliverable's
# export of the same name.
function(orvanta_shared_library name)
  add_library(${name} SHARED ${ARGN})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions -Wl,--no-undefined)
endfunction()

# An instrument module or plug-in: a shared object without the lib prefix, loaded by name at run time.
function(orvanta_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions -Wl,--no-undefined)
endfunction()

# Tests of one deliverable: orvanta_tests(<target> <prefix> SOURCES ... LIBS ...)
# CTest names start with "<prefix>." so that `ctest -R '^<prefix>\.'` runs one library's tests.
function(orvanta_tests name prefix)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ORVANTA_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} TEST_PREFIX ${prefix}. DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANTA_TEST_BINARY_DIR=${ORVANTA_OUTPUT_DIR}")
endfunction()

# orvanta_resources(<target> MODULE <name> [DIR <dir>]) embeds a deliverable's resources/ files.
include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake OPTIONAL)
