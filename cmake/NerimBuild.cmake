# Warnings, sanitizers and the helpers every folder uses.

add_compile_options(-Wall -Wextra)
# Debug information and __FILE__ name sources relative to the checkout, so that an object built in
# one clone is the same as in another (and the compiler cache serves both); debuggers started in
# the checkout find the files.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

if(NERIM_SANITIZE)
  set(_nerim_san ${NERIM_SANITIZE})
  # Float-to-integer conversions out of range: clang's "undefined" checks them, GCC's leaves them
  # out; named here so that the check does not depend on the compiler.
  if("undefined" IN_LIST _nerim_san)
    list(APPEND _nerim_san float-cast-overflow)
  endif()
  string(REPLACE ";" "," _nerim_san "${_nerim_san}")
  add_compile_options(-fsanitize=${_nerim_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_nerim_san})
endif()
if(NERIM_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (use the asan preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# nerim_library(<name> <alias> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder; the folder is its include directory.
function(nerim_library name alias)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(${alias} ALIAS ${name})
  # A sanitizer build compiles what its tests use, not every library.
  if(NERIM_SANITIZE)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Test sources are compiled without optimisation in every build: the code under test keeps its
# build's flags, and most of a test source's compile time went to optimising GoogleTest's
# expansions. _REENTRANT comes with SDL's compile flags; every test source defines it so that all
# of them can share one precompiled header (glibc ignores it).
set(NERIM_TEST_COMPILE_OPTIONS -O0 -D_REENTRANT)

# nerim_test(<name> ROOM <room> SOURCES ... [DEPS ...] [LABELS ...] [TSAN_FILTER <gtest filter>]
#            [TSAN_SOURCES ...])
# One GoogleTest binary per room, registered with CTest as one test and labelled by room. LABELS
# names the sanitizer suites that run it ("tsan", "asan"): a sanitizer build holds only its suite's
# tests. TSAN_FILTER narrows the ThreadSanitizer suite to the tests where threads meet (rooms whose
# other tests only drive the software GL rasteriser, which is slow under TSan and not ours);
# TSAN_SOURCES, the sources that hold those tests and what they need, is all the TSan build
# compiles of the room (a test added to the filter must be in one of them).
# A room runs in one process: starting a process per test (the interpreter, the GL driver, the
# sanitizers' shadow memory) cost twenty to thirty times the tests themselves. Tests that take over
# the process run their body in a child (nerim::test::RunInChild); one test of a room runs with
# `<binary> --gtest_filter=Suite.Test`.
function(nerim_test name)
  cmake_parse_arguments(ARG "" "ROOM;TSAN_FILTER" "SOURCES;DEPS;LABELS;TSAN_SOURCES" ${ARGN})
  # A sanitizer build holds only the tests of its suite.
  if(NOT ARG_SOURCES)
    return()
  elseif(NERIM_SANITIZE STREQUAL "thread" AND NOT "tsan" IN_LIST ARG_LABELS)
    return()
  elseif(NERIM_SANITIZE MATCHES "address" AND NOT "asan" IN_LIST ARG_LABELS)
    return()
  endif()
  if(NERIM_SANITIZE STREQUAL "thread" AND ARG_TSAN_SOURCES)
    set(ARG_SOURCES ${ARG_TSAN_SOURCES})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} nerim::test_support GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${NERIM_TEST_COMPILE_OPTIONS})
  # Clang's precompiled header holds the absolute paths of the build folder, and the compiler cache
  # hashes it (and the path of the header, which it leaves absolute): every test source missed the
  # cache in a clone in another folder, such as CI's. Clang builds therefore go without it.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_precompile_headers(${name} REUSE_FROM test_headers)
  endif()
  set(filter "")
  if(NERIM_SANITIZE STREQUAL "thread" AND ARG_TSAN_FILTER)
    set(filter "--gtest_filter=${ARG_TSAN_FILTER}")
  endif()
  add_test(NAME ${name} COMMAND ${name} ${filter})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_ROOM} TIMEOUT 1200)
endfunction()

# nerim_source_definitions(SOURCES <source>... DEFINITIONS <NAME>=<value>...)
# Definitions that hold paths of the checkout or the build folder (test data, built tools), set on
# the sources that read them only: on a whole target's command line they would make the compiler
# cache key of every source of the target differ from one clone to another.
function(nerim_source_definitions)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS" ${ARGN})
  set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
endfunction()
