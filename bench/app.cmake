# The application core: start-up to the first presented frame (in this process, and the built
# client as a process) and the idle frame of the demo interface against the passes it calls. The
# null GL build gives the code's own frame costs; the Mesa twin the real start-up.
if(COMMAND nerim_demo_data)
  nerim_demo_data(app_bench_data DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/app-data
    SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/app_scripts)
  nerim_bench_null_gl(app_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp
    DEPS nerim::game nerim::test_upcalls REAL_GL app_bench_mesa)
  foreach(target app_bench app_bench_mesa)
    add_dependencies(${target} app_bench_data nerim-client)
    target_compile_definitions(${target} PRIVATE
      NERIM_BENCH_APP_DATA="${CMAKE_CURRENT_BINARY_DIR}/app-data"
      NERIM_BENCH_CLIENT="$<TARGET_FILE:nerim-client>")
  endforeach()
endif()
# The background module's calls from a script over a loaded map against a module of the benchmark
# that reads the same arguments with PyArg_ParseTuple and makes the same calls (goal <= 1.5x).
nerim_bench_null_gl(background_module_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/background_module_bench.cpp
  ${NERIM_BENCH_GRAPHICS} DEPS nerim::game nerim::test_writers nerim::test_support nerim::test_upcalls)
