# The effects layer and the sound engine: an effect script with 10 particle, 2 mesh and 2 light
# groups loaded against the same file parsed and read with the text reader's getters in a flat
# loop; 1,000 positional sounds against a plain scan of miniaudio sounds for an idle one with the
# same calls; and the memory of the sound data cache and of a voice.
nerim_bench(effects_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_bench.cpp
  DEPS nerim::effects nerim::test_writers nerim::test_support nerim::test_upcalls)
# Running effects: 40 effects of 250 particles drawn by the effect manager against a plain loop that
# culls, builds and batches the same quads on the Direct3D 9 device; the same particles stepped
# against a plain loop of the same arithmetic; the game thread's longest wait on the manager's lock
# while another thread registers effects. On the null GL driver (the code's own cost);
# effects_run_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(effects_run_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_run_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::effects nerim::test_writers nerim::test_support nerim::test_upcalls REAL_GL effects_run_bench_mesa)
# Projectiles: 500 live projectiles among 2,000 scene objects, their actor and scenery tests through
# the culling manager's sphere tree against the same tests by brute force over every object; and
# the flying manager's frame of the same projectiles beside.
nerim_bench(fly_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fly_bench.cpp
  DEPS nerim::effects nerim::test_writers nerim::test_support nerim::test_upcalls)
target_include_directories(fly_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/effects)
# Trails: 50 weapon trails and 200 fly traces built and drawn per frame against a plain loop building
# the same strips from fixed arrays and drawing each through the Direct3D 9 device, with the
# allocations of a frame; trails_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(trails_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/trails_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::effects nerim::test_writers nerim::test_support nerim::test_upcalls REAL_GL trails_bench_mesa)
