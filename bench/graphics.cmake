# The graphics core: a frame of 2,000 state sets (80 % repeating the value just set) through the
# render-state cache against its 400 changes issued directly to the Direct3D 9 device, and 1,000
# immediate 2D bars through the screen against the same vertices drawn directly on the device, in
# the same run. Measured on Mesa for now; on the null GL driver the call becomes
#   nerim_bench_null_gl(graphics_bench SOURCES ... DEPS ... REAL_GL graphics_bench_mesa)
# (the sources already follow NERIM_NULL_GL).
nerim_bench(graphics_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_bench.cpp
  DEPS nerim::graphics nerim::test_upcalls)
