# The Direct3D 8 draw path: a frame of 2,000 small draws through the device (the frame of
# d3d9_front_bench_direct.cpp) against the same frame in hand-written GLES, in the same run; per
# draw and per state change times, GL calls per draw and program builds of a warm cache as
# counters. d3d_draw_bench runs on the null driver (the emulation's own cost), d3d_draw_bench_mesa
# on Mesa.
nerim_bench_null_gl(d3d_draw_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/d3d_draw_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/d3d9_front_bench_direct.cpp
  DEPS nerim::d3d nerim::test_upcalls ${CMAKE_DL_LIBS}
  REAL_GL d3d_draw_bench_mesa)
