# The graphics core: a frame of 2,000 state sets (80 % repeating the value just set) through the
# render-state cache against its 400 changes issued directly to the Direct3D 9 device, and 1,000
# immediate 2D bars through the screen against the same vertices drawn directly on the device, in
# the same run. On the null GL driver (the code's own cost); graphics_bench_mesa keeps the Mesa
# figures beside it.
nerim_bench_null_gl(graphics_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_bench.cpp ${NERIM_BENCH_GRAPHICS}
  DEPS nerim::graphics nerim::test_support nerim::test_upcalls REAL_GL graphics_bench_mesa)
