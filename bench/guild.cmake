# The guild: a full mark atlas's blocks built against plain LZO1X-999 and CRC32 calls, 80 received
# blocks against a plain decompress-copy-CRC loop, the guild module's reads from a script against
# a minimal extension function reading the same fields, four full member lists through the game
# connection against decoding them into a plain vector, a one-record list and a removal at a full
# guild against the guild's former rebuild, and a full war list naming the guild of 1,000 players on
# the real character manager against the same list naming nobody's guild.
nerim_bench(guild_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/guild_bench.cpp
  DEPS nerim::game nerim::test_writers nerim::test_net_peers nerim::test_net_doubles nerim::test_upcalls
    PkgConfig::LZO2 ZLIB::ZLIB)
target_include_directories(guild_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
# The mark server's connections: the frame that handles a full image's block packet (blocks, the
# saved image, its reloaded resource) against the same library calls in a plain loop, and the idle
# downloader's and uploader's Process of every frame.
nerim_bench(marks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/marks_bench.cpp
  DEPS nerim::game nerim::test_writers nerim::test_net_peers nerim::test_upcalls PkgConfig::LZO2 ZLIB::ZLIB)
target_include_directories(marks_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
