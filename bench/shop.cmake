# The shop add-on: a guest shop of 40 items and an auction list of 500 entries through the connection
# into the board's method, against the same dicts built and the same method called with the
# interpreter's calls from the same bytes; the item hash against the item table's lookup and zlib's
# crc32 over a copied record.
nerim_bench(shop_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shop_bench.cpp
  DEPS nerim::game nerim::test_net_peers nerim::test_net_doubles nerim::test_upcalls ZLIB::ZLIB)
target_include_directories(shop_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
