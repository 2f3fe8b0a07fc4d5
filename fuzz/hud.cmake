# The HUD: the minimap's records through the Game phase into the real minimap, the atlas mark file's
# bytes through the atlas, and the miniMap module with fuzzed argument tuples, each over the minimap's
# world (tests/hud/MiniMapWorld.h) on the recording Direct3D fake, with a new minimap an input. Name
# tags: fuzzed registrations, owners, bubbles and attaches (arbitrary bytes in texts and country
# codes), characters deleted under their tags, the clock and the input block, and the textTail module
# with fuzzed argument tuples, over a real character manager on the characters fixture and the
# recording Direct3D fake; each input ends with the five passes (seven characters made and destroyed an
# input: the smoke run is 1000 inputs).
nerim_fuzz(minimap_packets_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/minimap_packets_fuzz.cpp
  DEPS nerim::test_hud_world nerim::test_net_doubles nerim::test_d3d9_fake nerim::test_python_lsan
    nerim::test_upcalls
  SEEDS seeds/minimap_packets.cpp SEED_DEPS nerim::test_net_peers RUNS 1000)
nerim_fuzz(atlas_marks_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/atlas_marks_fuzz.cpp
  DEPS nerim::test_hud_world nerim::test_d3d9_fake nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/atlas_marks.cpp RUNS 1000)
nerim_fuzz(minimap_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/minimap_module_fuzz.cpp
  DEPS nerim::test_hud_world nerim::test_d3d9_fake nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/minimap_module.cpp RUNS 1000)
# Its file-local names meet those of minimap_module_fuzz: a unity group of its own.
nerim_fuzz(text_tail_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_tail_fuzz.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_writers nerim::test_python_lsan
    nerim::test_upcalls
  SEEDS seeds/text_tail.cpp RUNS 1000 UNITY_GROUP text_tail_fuzz)
