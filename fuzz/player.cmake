# The local player: fuzzed game-phase records for items, quick slots, skills, party, calendar,
# affects and server-placed effects into the connection with the real player attached, then every
# item check and chat link on every stored cell.
nerim_fuzz(player_records_fuzz SOURCES player_records_fuzz.cpp
  DEPS nerim::test_net_doubles nerim::test_writers nerim::test_support nerim::test_upcalls
  SEEDS seeds/player_records.cpp SEED_DEPS nerim::test_net_peers)
# The renderTarget module and the wndMgr rows of render-target windows with fuzzed argument tuples
# over the characters fixture on the recording Direct3D fake, each input closed by a frame of the
# previews' passes and the windows' render (at most 48 calls an input: the smoke run is 1000 inputs).
nerim_fuzz(render_target_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_target_module_fuzz.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/render_target_module.cpp RUNS 1000)
# The automatic hunt's command: fuzzed "auto_hunt" lines through the connection's server-command path
# into the real player, each followed by four frames of the hunt on a moving server clock over the
# characters fixture's small walled map (at most 8 lines an input: the smoke run is 1000 inputs).
nerim_fuzz(auto_hunt_command_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/auto_hunt_command_fuzz.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/auto_hunt_command.cpp RUNS 1000)
# The player module and the phone's additions with fuzzed argument tuples over a real player on the
# characters fixture and a fed connection (a new player and three characters an input).
nerim_fuzz(player_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_module_fuzz.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_net_doubles nerim::test_python_lsan
    nerim::test_upcalls
  SEEDS seeds/player_module.cpp RUNS 1000)
