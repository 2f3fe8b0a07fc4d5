# The model runtime: skinning, sampling and reading against plain code doing the same work.
nerim_bench(granny_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/granny_bench.cpp
  DEPS nerim::granny nerim::test_writers nerim::test_upcalls)
