# Warnings, sanitizers and the helpers every folder uses.

add_compile_options(-Wall -Wextra)

if(NERIM_SANITIZE)
  string(REPLACE ";" "," _nerim_san "${NERIM_SANITIZE}")
  add_compile_options(-fsanitize=${_nerim_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_nerim_san})
endif()
if(NERIM_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# nerim_library(<name> <alias> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder; the folder is its include directory.
function(nerim_library name alias)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(${alias} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# nerim_test(<name> ROOM <room> SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest binary per room, registered with CTest and labelled by room (and by the
# sanitizer suites that must run it: "tsan", "asan").
function(nerim_test name)
  cmake_parse_arguments(ARG "" "ROOM" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} nerim::test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_ROOM};${ARG_LABELS}" TIMEOUT 120)
  foreach(label IN LISTS ARG_LABELS)
    if(NOT TARGET check_${label})
      add_custom_target(check_${label})
    endif()
    add_dependencies(check_${label} ${name})
  endforeach()
endfunction()
