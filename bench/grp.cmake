# The script modules: a frame of 500 grp and grpText calls made by a script against the same
# drawing made from C++, in the same run. On the null GL driver (the code's own cost, the
# interpreter's included); grp_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(grp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/grp_bench.cpp ${NERIM_BENCH_GRAPHICS}
  DEPS nerim::graphics nerim::test_support nerim::test_upcalls REAL_GL grp_bench_mesa)
