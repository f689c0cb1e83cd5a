# orvanta_resources(<target> MODULE <name> [DIR <dir>] [EXECUTABLE])
#
# Embeds every file under <dir> (default: the calling folder's resources/) into <target>, registered
# with platform::resources under the module name and the file's path relative to <dir>
# ("strings.en.txt", "dialogs/145.txt"). EXECUTABLE marks the program's own module, the one a null
# module handle reads. Hidden files (.gitkeep, editor droppings) are left out.

# Captured now: inside the function CMAKE_CURRENT_LIST_DIR is the caller's folder.
set(ORVANTA_EMBED_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake)

function(orvanta_resources target)
  cmake_parse_arguments(R "EXECUTABLE" "MODULE;DIR" "" ${ARGN})
  if(NOT R_MODULE)
    message(FATAL_ERROR "orvanta_resources(${target}): MODULE <name> is required")
  endif()
  if(R_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orvanta_resources(${target}): unexpected arguments ${R_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "orvanta_resources(${target}): no such target")
  endif()
  if(NOT R_DIR)
    set(R_DIR ${CMAKE_CURRENT_SOURCE_DIR}/resources)
  endif()
  get_filename_component(dir "${R_DIR}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

  file(GLOB_RECURSE names CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(FILTER names EXCLUDE REGEX "(^|/)\\.")
  list(SORT names)
  set(inputs)
  foreach(name IN LISTS names)
    list(APPEND inputs ${dir}/${name})
  endforeach()

  # The list of names is a file of its own, rewritten only when it changes, so that adding or
  # removing a resource regenerates the sources even when the new file is older than them.
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  string(REPLACE ";" "\n" listing "${names}")
  file(CONFIGURE OUTPUT ${base}.list CONTENT "${listing}\n" @ONLY)

  if(R_EXECUTABLE)
    set(executable 1)
  else()
    set(executable 0)
  endif()
  add_custom_command(
    OUTPUT ${base}.cpp
    COMMAND ${CMAKE_COMMAND} -DMODULE=${R_MODULE} -DDIR=${dir} -DLIST=${base}.list -DOUTPUT=${base}.cpp
            -DEXECUTABLE=${executable} -P ${ORVANTA_EMBED_RESOURCES_SCRIPT}
    DEPENDS ${inputs} ${base}.list ${ORVANTA_EMBED_RESOURCES_SCRIPT}
    COMMENT "Embedding resources of ${R_MODULE}"
    VERBATIM)
  target_sources(${target} PRIVATE ${base}.cpp)
  target_link_libraries(${target} PRIVATE platform_system)
endfunction()
