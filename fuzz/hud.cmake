# The HUD: the minimap's records through the Game phase into the real minimap, the atlas mark file's
# bytes through the atlas, and the miniMap module with fuzzed argument tuples, each over the minimap's
# world (tests/hud/MiniMapWorld.h) on the recording Direct3D fake, with a new minimap an input.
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
