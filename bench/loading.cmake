# The start-up data loader: a game frame of 40 running effects while another thread makes the loading
# thread's registrations in a loop, against the same frame without them (with the game thread's
# longest wait on the effect and flying managers' locks); the loading thread's work against the same
# calls in a plain loop. On the null GL driver; loading_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(loading_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/loading_bench.cpp ${NERIM_BENCH_GRAPHICS}
  DEPS nerim::game nerim::test_writers nerim::test_support nerim::test_upcalls REAL_GL loading_bench_mesa)
