# The Direct3D 9 front end: a frame of 2,000 small draws through IDirect3DDevice9 against the same
# frame drawn directly on the Direct3D 8 device underneath, in the same run. d3d9_front_bench runs
# on the null driver (the front end's own cost), d3d9_front_bench_mesa on Mesa.
nerim_bench_null_gl(d3d9_front_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/d3d9_front_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/d3d9_front_bench_direct.cpp
  DEPS nerim::d3d nerim::test_upcalls
  REAL_GL d3d9_front_bench_mesa)
