# The demo's game frame with 100 characters: the client in the benchmark's process on the demo data,
# logged in through the demo's scripts to nerim-demo-servers (--characters 100) on 127.0.0.1. On the
# null GL driver (demo_bench) the frame driven by the scripts against the same passes called from C++
# (goal <= 1.1x); demo_bench_mesa gives the frame time on Mesa and its split (goal <= 16.7 ms).
if(COMMAND nerim_demo_data AND TARGET nerim-demo-servers)
  nerim_demo_data(demo_bench_data DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/demo-data)
  nerim_bench_null_gl(demo_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/demo_bench.cpp
    DEPS nerim::game nerim::test_upcalls REAL_GL demo_bench_mesa)
  foreach(target demo_bench demo_bench_mesa)
    add_dependencies(${target} demo_bench_data nerim-demo-servers)
    target_compile_definitions(${target} PRIVATE
      NERIM_BENCH_DEMO_DATA="${CMAKE_CURRENT_BINARY_DIR}/demo-data"
      NERIM_BENCH_DEMO_SERVERS="$<TARGET_FILE:nerim-demo-servers>")
  endforeach()
endif()
# bench/demo_session.sh, the built client as a player starts it, runs once as a test too: one run,
# the story left out (the demo room plays it whole).
if(TARGET nerim-client AND TARGET nerim-demo-servers AND TARGET nerim-demo-data)
  add_dependencies(benchmarks nerim-client nerim-demo-servers nerim-demo-data)
  add_test(NAME demo_session_smoke COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_session.sh 1 ${CMAKE_BINARY_DIR})
  set_tests_properties(demo_session_smoke PROPERTIES LABELS bench TIMEOUT 600
    ENVIRONMENT "NERIM_BENCH_STORY=0")
endif()
