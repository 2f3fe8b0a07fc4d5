# The actor layer's readers of outside input: race files (.msm) with their shapes, hair and attaching
# data, motion files (.msa) with their groups and events (and the sound script beside them), and motion
# lists read into a race.
set(NERIM_ACTOR_FUZZ_DEPS nerim::actor nerim::test_upcalls)
nerim_fuzz(race_file_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/race_file_fuzz.cpp DEPS ${NERIM_ACTOR_FUZZ_DEPS}
  SEEDS seeds/race_file.cpp SEED_DEPS nerim::test_writers)
nerim_fuzz(motion_file_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_file_fuzz.cpp DEPS ${NERIM_ACTOR_FUZZ_DEPS}
  SEEDS seeds/motion_file.cpp SEED_DEPS nerim::test_writers)
nerim_fuzz(motion_list_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_list_fuzz.cpp
  DEPS ${NERIM_ACTOR_FUZZ_DEPS} nerim::test_writers
  SEEDS seeds/motion_list.cpp SEED_DEPS nerim::test_writers)
# The game tables: the item table and the monster table (whole files, and records wrapped under the
# fuzz key), and their text tables.
nerim_fuzz(item_table_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/item_table_fuzz.cpp
  DEPS ${NERIM_ACTOR_FUZZ_DEPS} nerim::test_writers
  SEEDS seeds/item_table.cpp SEED_DEPS nerim::test_writers)
nerim_fuzz(mob_table_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/mob_table_fuzz.cpp
  DEPS ${NERIM_ACTOR_FUZZ_DEPS} nerim::test_writers
  SEEDS seeds/mob_table.cpp SEED_DEPS nerim::test_writers)
nerim_fuzz(game_text_tables_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_text_tables_fuzz.cpp
  DEPS ${NERIM_ACTOR_FUZZ_DEPS}
  SEEDS seeds/game_text_tables.cpp SEED_DEPS nerim::test_writers)
# The actor run: fuzzed race and motion files, then 200 frames of fuzz-driven calls of two actors on the
# world's doubles (the actor room's header), attacking each other and firing the fuzzed motion's events
# on the managers, without a device. Each input is a scene of its own: the smoke run is 400 of them.
nerim_fuzz(actor_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/actor_fuzz.cpp DEPS ${NERIM_ACTOR_FUZZ_DEPS} nerim::test_writers
  SEEDS seeds/actor.cpp SEED_DEPS nerim::test_writers RUNS 400)
target_include_directories(actor_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests/actor)
# The eventMgr module: arbitrary argument tuples through the interpreter.
nerim_fuzz(eventmgr_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/eventmgr_module_fuzz.cpp
  DEPS ${NERIM_ACTOR_FUZZ_DEPS} nerim::test_python_lsan SEEDS seeds/eventmgr_module.cpp)
