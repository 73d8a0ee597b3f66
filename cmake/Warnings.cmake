# Warning and floating-point flags for the project's own code. Third-party code (JUCE) is compiled
# without them and its headers are included as system headers.
add_library(quandrel_flags INTERFACE)
target_compile_options(quandrel_flags INTERFACE
  -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wno-missing-field-initializers
  # -Wshadow=local is g++'s alone; clang (the fuzzing build) ignores g++'s warning names in pragmas.
  $<$<CXX_COMPILER_ID:Clang>:-Wno-unknown-warning-option>
  # Every multiply-add is rounded twice unless the code asks for a fused one explicitly.
  -ffp-contract=off)

# Adds every source below the given folders to a target.
function(quandrel_glob_sources target)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    target_sources(${target} PRIVATE ${found})
  endforeach()
endfunction()

# Declares one of the project's libraries from every source below the given folders. A folder
# without sources yet gives an interface library, so dependants link it all the same. EXCLUDE leaves
# out the sources whose paths match a regular expression (another library builds them).
#   quandrel_add_library(name DIRS dir... [DEPS target...] [EXCLUDE regex])
function(quandrel_add_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE AND sources)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE quandrel_flags)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
