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
