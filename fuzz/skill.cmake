# Skills: the skill description file, the skill table and a per-skill file read into the registry,
# then every record evaluated and described; and the skill module with fuzzed argument tuples over a
# registry of the writers' files on the characters fixture (its icons on the recording Direct3D fake),
# among them numbers whose conversion reloads the records in the middle of a call.
nerim_fuzz(skill_files_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/skill_files_fuzz.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/skill_files.cpp SEED_DEPS nerim::test_writers RUNS 1000)
nerim_fuzz(skill_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/skill_module_fuzz.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/skill_module.cpp RUNS 1000)
