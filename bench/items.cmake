# The ground items and the item module: a frame of 200 ground items, 20 of them falling (update, pick
# by ray then by name, draw), against a plain loop over the same thing instances doing the same pose
# arithmetic, intersections and draws, and the frame's allocations; the nearest-item and owner
# searches over 1,000 items against a plain loop over a vector; item.GetItemsByName over a 10,000-item
# table against the same search in plain C++. On the null GL driver (the code's own cost);
# items_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(items_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/items_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_support nerim::test_upcalls
  REAL_GL items_bench_mesa)
