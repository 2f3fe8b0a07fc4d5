# The chat: the insult filter over a fuzzed word list file, text and length (a word is never read past
# the length; masking changes only whole listed words to '*'); the item hyperlink's fields into the
# coloured link; and the chat module with fuzzed argument tuples over the chat model, its whisper
# windows and the badge on the recording Direct3D fake (at most 48 calls an input: the smoke run is
# 1000 inputs); the ime module with typed characters between its calls, its events reaching a script
# window through the window manager; the messenger module between the game connection's changes, with
# handlers of every kind.
nerim_fuzz(insult_filter_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/insult_filter_fuzz.cpp
  DEPS nerim::game nerim::test_upcalls SEEDS seeds/insult_filter.cpp SEED_DEPS nerim::test_writers)
nerim_fuzz(chat_hyperlink_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_hyperlink_fuzz.cpp
  DEPS nerim::game nerim::test_upcalls SEEDS seeds/chat_hyperlink.cpp)
nerim_fuzz(chat_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_module_fuzz.cpp
  DEPS nerim::game nerim::test_d3d9_fake nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/chat_module.cpp RUNS 1000)
nerim_fuzz(ime_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ime_module_fuzz.cpp
  DEPS nerim::game nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/ime_module.cpp RUNS 1000)
nerim_fuzz(messenger_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/messenger_module_fuzz.cpp
  DEPS nerim::game nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/messenger_module.cpp RUNS 1000)
