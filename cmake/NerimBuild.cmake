# Warnings, sanitizers and the helpers every folder uses.

add_compile_options(-Wall -Wextra)
# Debug information and __FILE__ name sources relative to the checkout, so that an object built in
# one clone is the same as in another (and the compiler cache serves both); debuggers started in
# the checkout find the files.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

# The tests, fuzz targets and benchmarks are many executables over the same large static libraries:
# gold links them in half the time of the default linker. (lld is faster still, but its --wrap also
# takes the calls inside the object that defines the function, which the tests' link-time doubles
# must not see.)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold NERIM_HAVE_GOLD)
if(NERIM_HAVE_GOLD)
  add_link_options(-fuse-ld=gold)
endif()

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

# nerim_library(<name> <alias> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [NO_UNITY])
# One static library per folder; the folder is its include directory. Its sources are compiled in
# unity groups (nerim_unity_groups). NO_UNITY keeps each source an object of its own, for a library
# whose sources call up into the application (a program that links the library for its other parts,
# such as a data tool, must not pull those calls in with a group) or whose functions tests replace
# with the linker's --wrap (which takes only calls from other objects).
function(nerim_library name alias)
  cmake_parse_arguments(ARG "NO_UNITY" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(${alias} ALIAS ${name})
  # A sanitizer build compiles what its tests use, not every library.
  if(NERIM_SANITIZE)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(NOT ARG_NO_UNITY)
    nerim_unity_groups(${name} ${ARG_SOURCES})
  endif()
endfunction()

# nerim_unity_groups(<target> <source>...)
# Compiles a target's C++ sources in a few translation units (CMake's unity build): the sources of
# one folder in groups of at most NERIM_UNITY_GROUP_SIZE. Headers that every source includes (the
# Win32 and Direct3D declarations, the interpreter, GoogleTest) are then parsed once a group rather
# than once a source, which was most of a cold build's time. A group never spans two folders, nor two
# values of the source property NERIM_UNITY_FAMILY, which keeps apart sources whose declarations
# cannot meet in one unit (the Direct3D 8 and 9 headers). Sources keep their file-local names
# unique in their library; one that cannot (a third-party implementation) sets
# SKIP_UNITY_BUILD_INCLUSION and is compiled on its own, as C sources are.
set(NERIM_UNITY_GROUP_SIZE 24 CACHE STRING "Most sources of one folder in one unity translation unit")
function(nerim_unity_groups target)
  if(NOT NERIM_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(paths "")
  foreach(source ${ARGN})
    if(source MATCHES "\\.cpp$")
      get_filename_component(path ${source} ABSOLUTE)
      list(APPEND paths ${path})
    endif()
  endforeach()
  list(SORT paths)
  set(groups 0)
  foreach(path ${paths})
    get_source_file_property(skip ${path} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    get_filename_component(dir ${path} DIRECTORY)
    get_source_file_property(family ${path} NERIM_UNITY_FAMILY)
    string(MD5 key "${dir}|${family}")
    # Each key's open group and how many sources it holds.
    if(NOT DEFINED count_${key} OR count_${key} EQUAL NERIM_UNITY_GROUP_SIZE)
      math(EXPR groups "${groups} + 1")
      set(group_${key} ${groups})
      set(count_${key} 0)
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
    set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP ${target}_${group_${key}})
  endforeach()
endfunction()

# Test sources are compiled without optimisation in every build: the code under test keeps its
# build's flags, and most of a test source's compile time went to optimising GoogleTest's
# expansions. _REENTRANT comes with SDL's compile flags; every test source defines it so that all
# of them can share one precompiled header (glibc ignores it).
set(NERIM_TEST_COMPILE_OPTIONS -O0 -D_REENTRANT)
# The fuzz build instruments every library for the fuzz targets' coverage; the test sources never
# reach a fuzz target, and the instrumentation took about a quarter of their compile time.
if(NERIM_BUILD_FUZZ)
  list(APPEND NERIM_TEST_COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()

# nerim_test(<name> ROOM <room> SOURCES ... [DEPS ...] [LABELS ...] [TSAN_FILTER <gtest filter>]
#            [TSAN_SOURCES ...] [NO_UNITY])
# One GoogleTest binary per room, registered with CTest as one test and labelled by room. LABELS
# names the sanitizer suites that run it ("tsan", "asan"): a sanitizer build holds only its suite's
# tests. TSAN_FILTER narrows the ThreadSanitizer suite to the tests where threads meet (rooms whose
# other tests only drive the software GL rasteriser, which is slow under TSan and not ours);
# TSAN_SOURCES, the sources that hold those tests and what they need, is all the TSan build
# compiles of the room (a test added to the filter must be in one of them).
# A room runs in one process: starting a process per test (the interpreter, the GL driver, the
# sanitizers' shadow memory) cost twenty to thirty times the tests themselves. Tests that take over
# the process run their body in a child (nerim::test::RunInChild); one test of a room runs with
# `<binary> --gtest_filter=Suite.Test`. The sources are compiled in unity groups, as the libraries
# are (GoogleTest and the engine's headers once a group), so file-local names stay unique in a room;
# NO_UNITY compiles a room's sources one by one.
function(nerim_test name)
  cmake_parse_arguments(ARG "NO_UNITY" "ROOM;TSAN_FILTER" "SOURCES;DEPS;LABELS;TSAN_SOURCES" ${ARGN})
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
  if(NOT ARG_NO_UNITY)
    nerim_unity_groups(${name} ${ARG_SOURCES})
  endif()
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

# nerim_without_fuzz_coverage(<dir>)
# The fuzz build's coverage instrumentation is feedback from the product's code: the libraries the
# tests folder defines (doubles, writers, fakes, fixtures), which tests and fuzz targets link, are
# compiled without it, as test sources are (it took more than a quarter of their compile time).
# Every library target of <dir> and the folders below it.
function(nerim_without_fuzz_coverage dir)
  if(NOT NERIM_BUILD_FUZZ)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|OBJECT|SHARED|MODULE)_LIBRARY$")
      target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    nerim_without_fuzz_coverage(${subdir})
  endforeach()
endfunction()
