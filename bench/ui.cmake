# The script host and call glue: a script method called through PyCallClassMemberFunc against a
# direct PyObject_CallMethod, a module function reading four arguments with the readers against
# PyArg_ParseTuple, and the interpreter's start-up to the first line of "system.py" with "lib"
# loose and inside an archive.
nerim_bench(ui_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp
  DEPS nerim::ui nerim::test_writers nerim::test_support nerim::test_upcalls)
nerim_python_lib(ui_bench_pylib DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/ui_bench_pylib/lib COMPILE
  ARCHIVE ${CMAKE_CURRENT_BINARY_DIR}/ui_bench_pylib/lib.ipk)
add_dependencies(ui_bench ui_bench_pylib)
target_compile_definitions(ui_bench PRIVATE
  NERIM_BENCH_PYLIB="${CMAKE_CURRENT_BINARY_DIR}/ui_bench_pylib/lib"
  NERIM_BENCH_PYLIB_ARCHIVE="${CMAKE_CURRENT_BINARY_DIR}/ui_bench_pylib/lib.ipk"
  NERIM_UI_TEST_SCRIPTS="${CMAKE_SOURCE_DIR}/tests/ui/scripts")
