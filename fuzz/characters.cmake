# The characters: the server's states, affect bytes and damage entries, fuzzed, into characters of the
# characters fixture stepped on fixed clocks without a device (one world for the run, four characters an
# input). Each input runs up to 200 frames: the smoke run is 400 of them.
nerim_fuzz(character_states_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/character_states_fuzz.cpp
  DEPS nerim::test_characters nerim::test_d3d9_fake nerim::test_upcalls
  SEEDS seeds/character_states.cpp RUNS 400)
# The registry of announced actors: fuzzed announcements, updates, moves, snaps, owners and removals
# into a real character manager over the characters fixture's races without a device (at most 64
# announcements and 200 frames an input).
nerim_fuzz(network_actors_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/network_actors_fuzz.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_upcalls
  SEEDS seeds/network_actors.cpp RUNS 400)
# The modules chr, chrmgr and nonplayer with fuzzed argument tuples over a real character manager on
# the characters fixture and the recording Direct3D fake (five characters made and destroyed an input:
# the smoke run is 500 inputs).
nerim_fuzz(character_modules_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/character_modules_fuzz.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/character_modules.cpp RUNS 500)
