# The game features around items. The trade has no speed goal (its records are a few setters each).
# The encyclopedia's ReadData over a locale of 5,000 items, 300 refine lines, 200 chest and 1,000
# monster drop groups against a plain function making the same reads; the monster table of 2,000
# records loaded with and without the encyclopedia's hook; the wiki module's drop search against a
# plain loop over the same map. The stores: an extended shop start through the connection into the
# shop against a plain copy of its records, and the shop module's reads against a minimal extension.
nerim_bench(windows_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/windows_bench.cpp
  DEPS nerim::game nerim::test_writers nerim::test_support nerim::test_upcalls)
target_include_directories(windows_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
nerim_bench(stores_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/stores_bench.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_net_peers nerim::test_upcalls)
target_include_directories(stores_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# The ground items and the item module: a frame of 200 ground items in sight, 20 of them falling
# (the frustum test, update, pick by ray then by name, draw), against a plain loop over the same thing
# instances doing the same test, pose arithmetic, intersections and draws, and the frame's allocations;
# a frame of 5,000 items far out of sight against the plain frame of 50 in sight; the nearest-item and owner
# searches over 1,000 items against a plain loop over a vector; item.GetItemsByName over a 10,000-item
# table against the same search in plain C++; loot notices refused by a full loot filter against
# look-ups in a hash set. On the null GL driver (the code's own cost);
# items_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(items_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/items_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_support nerim::test_upcalls
  REAL_GL items_bench_mesa)
