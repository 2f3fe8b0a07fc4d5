# Image instances: a frame of 1,000 instances of one atlas (varied clips and tints) through the
# graphics core, against the same quads drawn directly on the Direct3D 9 device in the same run.
# On the null GL driver (the code's own cost); images_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(images_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/images_bench.cpp ${NERIM_BENCH_GRAPHICS}
  DEPS nerim::graphics nerim::test_writers nerim::test_support nerim::test_upcalls REAL_GL images_bench_mesa)
