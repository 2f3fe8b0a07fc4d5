# The guild: a full mark atlas's blocks built against plain LZO1X-999 and CRC32 calls, 80 received
# blocks against a plain decompress-copy-CRC loop, and the guild module's reads from a script against
# a minimal extension function reading the same fields.
nerim_bench(guild_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/guild_bench.cpp
  DEPS nerim::game nerim::test_writers nerim::test_upcalls PkgConfig::LZO2 ZLIB::ZLIB)
target_include_directories(guild_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
