# Characters: 100 characters of a 2,016-vertex, 30-bone monster race following server states on the
# characters fixture's small map (update, transform, deform and draw each frame) against 100 plain
# structs driving actors of the same race with the same states, distances, turns and calls; the
# allocations of a frame and the bytes a character holds. On the null GL driver (the code's own cost);
# characters_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(characters_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/characters_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::test_characters nerim::test_d3d9_fake nerim::test_support nerim::test_upcalls
  REAL_GL characters_bench_mesa)
# The characters the server announces: the registry's frame over 1,000 announced actors (100 live)
# against a plain loop over a vector of the same records, and a character manager's frame over 100
# characters against a plain loop making the same instance calls. A binary of its own: the manager's
# frame opens its own device and world, which cannot share a process with characters_bench's.
nerim_bench_null_gl(characters_manager_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/characters_manager_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_support nerim::test_upcalls)
