# The guild's parsers of outside input: mark image files and received mark blocks (mark_image_fuzz,
# whose successful loads decode a whole atlas and compress its 80 blocks: the smoke run is 300
# inputs), and the guild and exchange modules' arguments from the scripts (guild_module_fuzz, every
# refused argument logged: 2000 inputs).
nerim_fuzz(mark_image_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/mark_image_fuzz.cpp
  DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/mark_image.cpp SEED_DEPS nerim::test_writers RUNS 300)
nerim_fuzz(guild_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/guild_module_fuzz.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/guild_module.cpp RUNS 2000)
# The mark server's side of the downloader's and the uploader's conversations, over a loopback
# connection a piece a frame (mark_server_fuzz: the conversations write the atlases and symbols of
# their seeds; the smoke run is 500 inputs).
nerim_fuzz(mark_server_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/mark_server_fuzz.cpp
  DEPS nerim::game nerim::test_writers nerim::test_upcalls
  SEEDS seeds/mark_server.cpp SEED_DEPS nerim::test_net_peers nerim::test_writers RUNS 500)
