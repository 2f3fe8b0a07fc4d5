# The scene's culling: 10,000 objects over a 25,600-unit square, 5 % moving each frame, the camera
# turning; the sphere tree's frame against a brute-force frustum test of every sphere with the same
# show and hide calls, in the same run. No device: the tree and the frustum are plain arithmetic.
nerim_bench(culling_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/culling_bench.cpp
  DEPS nerim::models nerim::test_upcalls)
