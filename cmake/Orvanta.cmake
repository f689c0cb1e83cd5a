# Helpers shared by every library's CMakeLists.txt.

function(orvanta_link_options name)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  if(NOT ORVANTA_ALLOW_UNDEFINED)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# A shared library of the suite: hidden symbols, its own calls never bound to another library's
# export of the same name.
function(orvanta_shared_library name)
  add_library(${name} SHARED ${ARGN})
  orvanta_link_options(${name})
endfunction()

# An instrument module or plug-in: a shared object without the lib prefix, loaded by name at run time.
function(orvanta_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "")
  orvanta_link_options(${name})
endfunction()

# A module that only tests load. It goes to the output folder, where the core finds its modules, and
# is named in its "test-modules.txt", so that the About dialog does not list it among the product's.
function(orvanta_test_module name)
  orvanta_module(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ORVANTA_TEST_MODULES ${name}.so)
endfunction()

# The C++ sources of the calling folder's library, its subfolders included, tests/ folders left out:
# orvanta_glob_sources(<variable> [<subfolder>...]) (default: the whole folder).
function(orvanta_glob_sources variable)
  set(patterns)
  if(ARGN)
    foreach(folder ${ARGN})
      list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    endforeach()
  else()
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "/tests/")
  orvanta_drop_nested(sources)
  list(SORT sources)
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# Files under a subfolder with a CMakeLists.txt of its own belong to that folder's target (a
# variant's room inside its family's folder), not to this folder's.
function(orvanta_drop_nested variable)
  file(GLOB_RECURSE nested LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(files ${${variable}})
  foreach(list_file IN LISTS nested)
    get_filename_component(dir ${list_file} DIRECTORY)
    list(FILTER files EXCLUDE REGEX "^${dir}/")
  endforeach()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# A CTest entry whose command starts through scripts/test-entry, which gives it a temporary directory
# and a home of its own under scripts/test: orvanta_test_entry(<entry> <command> [<argument>...]).
# A target's program is named by $<TARGET_FILE:...>.
function(orvanta_test_entry entry)
  add_test(NAME ${entry} COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-entry ${entry} ${ARGN})
endfunction()

# A test program and its CTest entries:
#   orvanta_tests(<target> <prefix> SOURCES ... LIBS ... [COST <n>] [GROUPS <name>=<gtest filter>...])
# The program runs whole, as one CTest entry "<prefix>.<target without "<prefix>_">", e.g.
# hvxports_tests -> "hvxports.tests", so that `ctest -R '^<prefix>\.'` runs one library's tests.
# GROUPS splits a long program: every group is an entry "<prefix>.<name>.<group>" that runs the cases
# its filter selects (positive patterns only, e.g. "Emulator*:Board*"), and one more entry runs the rest.
# COST orders the entries of a parallel run, the longest first: about the seconds an entry takes
# (default: the number of sources). CTest uses the times it measured once it has run the tests.
# gtest's brief output keeps a passing run quiet; a failing case is named "[  FAILED  ] Suite.Case".
# Every program runs the one test main (platform/system/tests/TestMain.h): a program that needs more
# around its tests registers a ProgramSetup in its sources instead of writing a main of its own.
function(orvanta_tests name prefix)
  cmake_parse_arguments(T "" "COST" "SOURCES;LIBS;GROUPS" ${ARGN})
  if(NOT ORVANTA_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock orvanta_test_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test files compile in batches, so a fixture in one file's anonymous namespace reads to the
  # compiler as one in a header's.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # In the optimised build the test code itself, most of its compile time, compiles without
  # optimisation (half the time): the libraries, modules and programs under test keep -O2.
  if(NOT ORVANTA_SANITIZE AND NOT ORVANTA_TSAN)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # The undefined-behaviour checks take a third of a test file's compile time: the test code goes
  # without them, the libraries under test keep them, and the address checks stay everywhere.
  if(ORVANTA_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()

  if(NOT T_COST)
    list(LENGTH T_SOURCES T_COST)
  endif()
  string(REGEX REPLACE "^${prefix}_" "" short ${name})
  set(entry ${prefix}.${short})
  set(entries)
  set(filters)
  foreach(group IN LISTS T_GROUPS)
    if(NOT group MATCHES "^([^=]+)=(.+)$")
      message(FATAL_ERROR "orvanta_tests(${name}): GROUPS takes <name>=<filter>, not ${group}")
    endif()
    orvanta_test_entry(${entry}.${CMAKE_MATCH_1}
      $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_filter=${CMAKE_MATCH_2})
    list(APPEND entries ${entry}.${CMAKE_MATCH_1})
    list(APPEND filters ${CMAKE_MATCH_2})
  endforeach()
  if(filters)
    list(JOIN filters ":" others)
    orvanta_test_entry(${entry} $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_filter=-${others})
  else()
    orvanta_test_entry(${entry} $<TARGET_FILE:${name}> --gtest_brief=1)
  endif()
  list(APPEND entries ${entry})
  set_tests_properties(${entries} PROPERTIES COST ${T_COST})
  # Each entry has a data folder (and so a registry) of its own unless its tests make one: entries that
  # ctest runs side by side must not read what another one wrote. What the libraries keep for the user
  # (the file dialog's history, caches, run-time files) goes to folders of the entry's own too, not to
  # the user's home. A program started without these makes folders of its own (TestFolders.h).
  foreach(each IN LISTS entries)
    set(xdg ${CMAKE_BINARY_DIR}/test-homes/${each}.user)
    set_tests_properties(${each} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANTA_TEST_BINARY_DIR=${ORVANTA_OUTPUT_DIR};ORVANTA_HOME=${CMAKE_BINARY_DIR}/test-homes/${each};XDG_CONFIG_HOME=${xdg}/config;XDG_CACHE_HOME=${xdg}/cache;XDG_DATA_HOME=${xdg}/data;XDG_STATE_HOME=${xdg}/state;XDG_RUNTIME_DIR=${xdg}/runtime")
  endforeach()
endfunction()

# The files of the calling folder's tests, subfolders included: orvanta_find_tests(<variable> [<test>...])
# sets <variable> to every tests/*Test.cpp, or to the files of the tests named (without extension).
function(orvanta_find_tests variable)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  list(FILTER tests INCLUDE REGEX "/tests/[^/]+Test\\.cpp$")
  orvanta_drop_nested(tests)
  list(SORT tests)
  if(ARGN)
    set(found)
    foreach(test_source IN LISTS tests)
      get_filename_component(test_name ${test_source} NAME_WE)
      if(test_name IN_LIST ARGN)
        list(APPEND found ${test_source})
      endif()
    endforeach()
    set(tests ${found})
  endif()
  set(${variable} ${tests} PARENT_SCOPE)
endfunction()

# The tests of the calling folder's library, one program for all of them:
#   orvanta_library_tests(<library> [PREFIX <prefix>] [LIBS ...] [SOURCES ...] [APART <test>...]
#                         [ELSEWHERE <test>...] [COST <n>] [GROUPS <name>=<filter>...])
# Every tests/*Test.cpp under the folder, subfolders included, goes into the program <prefix>_tests
# (the prefix defaults to the library's name), linked with the library, LIBS and the extra SOURCES
# (helpers, a main). A test named in APART (file name without extension) that must have a process
# of its own gets a program of its own, <prefix>_<test>, with the same libraries and extra sources;
# the tests named in ELSEWHERE are left to a program the caller makes (see orvanta_find_tests).
function(orvanta_library_tests library)
  cmake_parse_arguments(L "" "PREFIX;COST" "LIBS;SOURCES;APART;ELSEWHERE;GROUPS" ${ARGN})
  if(NOT L_PREFIX)
    set(L_PREFIX ${library})
  endif()
  orvanta_find_tests(tests)
  set(together)
  foreach(test_source IN LISTS tests)
    get_filename_component(test_name ${test_source} NAME_WE)
    if(test_name IN_LIST L_APART)
      orvanta_tests(${L_PREFIX}_${test_name} ${L_PREFIX}
        SOURCES ${test_source} ${L_SOURCES} LIBS ${library} ${L_LIBS})
    elseif(NOT test_name IN_LIST L_ELSEWHERE)
      list(APPEND together ${test_source})
    endif()
  endforeach()
  if(together)
    set(options)
    if(L_COST)
      list(APPEND options COST ${L_COST})
    endif()
    if(L_GROUPS)
      list(APPEND options GROUPS ${L_GROUPS})
    endif()
    orvanta_tests(${L_PREFIX}_tests ${L_PREFIX}
      SOURCES ${together} ${L_SOURCES} LIBS ${library} ${L_LIBS} ${options})
  endif()
endfunction()

# Builds some of a library's sources into a test program from the objects the library was built
# from, without compiling them again: orvanta_library_objects(<target> <library> <file name>...).
# The test gets classes of its own, apart from the hidden ones inside the loaded library.
function(orvanta_library_objects target library)
  if(NOT TARGET ${target})
    return()
  endif()
  set(names)
  foreach(file IN LISTS ARGN)
    string(REPLACE "." "\\." file "${file}")
    list(APPEND names "${file}")
  endforeach()
  list(JOIN names "|" alternatives)
  # Those sources keep objects of their own in a unity build of the library.
  get_target_property(library_sources ${library} SOURCES)
  list(FILTER library_sources INCLUDE REGEX "/(${alternatives})$")
  set_source_files_properties(${library_sources} TARGET_DIRECTORY ${library}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE "$<FILTER:$<TARGET_OBJECTS:${library}>,INCLUDE,/(${alternatives})\\.o$>")
endfunction()

# orvanta_resources(<target> MODULE <name> [DIR <dir>]) embeds a library's resources/ files.
include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake OPTIONAL)
