# Fuzzing builds: QUANDREL_FUZZ=ON builds the fuzz targets of fuzz/ with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, everything (the framework included) instrumented for
# coverage, in a build folder of its own (tools/fuzz.sh uses build-fuzz/). Such a build makes the fuzz
# targets and their short runs on the seed corpora in place of the tests and benchmarks; the plug-in's
# own build does not change.
option(QUANDREL_FUZZ "Build the fuzz targets (clang) instead of the tests and benchmarks" OFF)
if(QUANDREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUANDREL_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(NOT QUANDREL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QUANDREL_FUZZ brings its own sanitizers: leave QUANDREL_SANITIZE empty")
  endif()
  # The stack depth joins the coverage, so that inputs which make a reader recurse deeper are kept and
  # grown. Line tables only: enough for the sanitizers' stack traces, and small in the compiler cache.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fsanitize-coverage=stack-depth
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()
