# The characters: the server's states, affect bytes and damage entries, fuzzed, into characters of the
# characters fixture stepped on fixed clocks without a device (one world for the run, four characters an
# input). Each input runs up to 200 frames: the smoke run is 400 of them.
nerim_fuzz(character_states_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/character_states_fuzz.cpp
  DEPS nerim::test_characters nerim::test_d3d9_fake nerim::test_upcalls
  SEEDS seeds/character_states.cpp RUNS 400)
