# The effects layer's readers of outside input: effect scripts (.mse) with particle, mesh and light
# groups, sound scripts (.mss), and effect mesh files (.mde) with their texture lists (.ifl).
# Their sources share file-local names (SetUp, the clock): each target is a unity group of its own.
nerim_fuzz(effect_script_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_script_fuzz.cpp
  DEPS nerim::effects nerim::test_upcalls SEEDS seeds/effect_script.cpp SEED_DEPS nerim::test_writers)
nerim_fuzz(sound_script_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_script_fuzz.cpp
  DEPS nerim::effects nerim::test_upcalls SEEDS seeds/sound_script.cpp SEED_DEPS nerim::test_writers
  UNITY_GROUP sound_script_fuzz)
nerim_fuzz(effect_mesh_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_mesh_fuzz.cpp
  DEPS nerim::effects nerim::test_upcalls SEEDS seeds/effect_mesh.cpp SEED_DEPS nerim::test_writers
  UNITY_GROUP effect_mesh_fuzz)
# Running effects: 100 steps of the particle, mesh and light elements of a fuzzed effect script.
nerim_fuzz(effect_run_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_run_fuzz.cpp
  DEPS nerim::effects nerim::test_upcalls nerim::test_writers SEEDS seeds/effect_run.cpp
  SEED_DEPS nerim::test_writers
  UNITY_GROUP effect_run_fuzz)
# Projectile scripts (.msf), registered through the flying manager and flown for 60 steps.
nerim_fuzz(flying_script_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/flying_script_fuzz.cpp
  DEPS nerim::effects nerim::test_upcalls SEEDS seeds/flying_script.cpp SEED_DEPS nerim::test_writers
  UNITY_GROUP flying_script_fuzz)
# The effect module: arbitrary argument tuples through the interpreter on the effect and flying
# managers, over the recording Direct3D fake.
nerim_fuzz(effect_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_module_fuzz.cpp
  DEPS nerim::effects nerim::test_d3d9_fake nerim::test_writers nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/effect_module.cpp
  UNITY_GROUP effect_module_fuzz)
