# The model layer: 100 instances of a skinned model updated, posed, skinned into their dynamic
# buffers and drawn, against the same vertices skinned by a hand-written loop and drawn directly on
# the Direct3D 9 device, in the same run; with the heap of a loaded model and of an instance, the
# sections a load gives back, and the heap allocations of a frame; 500 placed trees of three tree
# files drawn by the forest against the same buffers drawn directly. On the null GL driver (the code's
# own cost); models_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(models_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::models nerim::test_writers nerim::test_support nerim::test_upcalls REAL_GL models_bench_mesa)
# The scene's culling: 10,000 objects over a 25,600-unit square, 5 % moving each frame, the camera
# turning; the sphere tree's frame against a brute-force frustum test of every sphere with the same
# show and hide calls, in the same run. No device: the tree and the frustum are plain arithmetic.
nerim_bench(culling_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/culling_bench.cpp
  DEPS nerim::models nerim::test_upcalls)
