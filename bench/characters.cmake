# Characters: 100 characters of a 2,016-vertex, 30-bone monster race following server states on the
# characters fixture's small map (update, transform, deform and draw each frame) against 100 plain
# structs driving actors of the same race with the same states, distances, turns and calls; the
# allocations of a frame and the bytes a character holds. On the null GL driver (the code's own cost);
# characters_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(characters_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/characters_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/characters_manager_bench.cpp
    ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_support nerim::test_upcalls
  REAL_GL characters_bench_mesa)
