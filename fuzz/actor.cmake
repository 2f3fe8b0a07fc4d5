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
