# The quest dialogues and the quest list: the dialogue script and quest records of arbitrary bodies
# into the connection with the real engine and list behind it, each input ending with frames of
# updates, AllProcessEventSet and renders of every set (quest_packets_fuzz); and the event and quest
# modules with fuzzed argument tuples, dialogue windows that clear sets from their callbacks, windows
# held counted whose __del__ destroys the engine and numbers that clear sets or destroy the engine
# while they convert among them (event_module_fuzz). Both over a device on the recording Direct3D fake
# with DejaVu Sans.
nerim_fuzz(quest_packets_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/quest_packets_fuzz.cpp
  DEPS nerim::game nerim::test_d3d9_fake nerim::test_net_doubles nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/quest_packets.cpp SEED_DEPS nerim::test_net_peers nerim::test_writers RUNS 2000)
nerim_fuzz(event_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_module_fuzz.cpp
  DEPS nerim::game nerim::test_d3d9_fake nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/event_module.cpp RUNS 2000)
