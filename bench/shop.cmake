# The shop add-on: a guest shop of 40 items and an auction list of 500 entries through the connection
# into the board's method, against the same dicts built and the same method called with the
# interpreter's calls from the same bytes; the item hash against the item table's lookup and zlib's
# crc32 over a copied record.
nerim_bench(shop_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shop_bench.cpp
  DEPS nerim::game nerim::test_net_peers nerim::test_net_doubles nerim::test_upcalls ZLIB::ZLIB)
target_include_directories(shop_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
# The shops in the world: a frame of 50 shops in range with two effects each (update, draw, names)
# against a plain loop over the same instances, effect and text calls, and the frame's allocations;
# 10,000 insert calls against plain code making the entities the state holds; the frame with every
# entity out of range against the range tests alone; on the null GL driver; shop_entities_bench_mesa
# keeps the Mesa figures beside it.
nerim_bench_null_gl(shop_entities_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shop_entities_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::test_hud_world nerim::test_characters nerim::test_d3d9_fake nerim::test_support nerim::test_upcalls
  REAL_GL shop_entities_bench_mesa)
# The haskshop module: a remembered price with both files written over two maps of 1,000 entries
# against RapidJSON writing the same documents, the first empty cell of a full page from Python
# against a minimal extension doing the same marking, and one search added to histories of 5,000 to
# 20,000 loaded entries.
nerim_bench(shop_module_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shop_module_bench.cpp
  DEPS nerim::game nerim::test_upcalls PkgConfig::RAPIDJSON)
target_include_directories(shop_module_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
