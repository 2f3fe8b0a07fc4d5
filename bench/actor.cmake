# Race and motion data (no device): the eight player races registered by the loading thread against the
# same files read flat with the text reader's getters; one monster race loaded on demand both ways; the
# game thread's longest wait on the race manager's lock while the thread registers, the pinning of the
# animations at the select phase and the heap bytes of races and motion records.
nerim_bench(actor_data_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/actor_data_bench.cpp
  DEPS nerim::game nerim::test_writers nerim::test_support nerim::test_upcalls)
# The game tables: the item table with its text tables and icons, and the monster table in its five
# record sizes, against plain code doing the same work; bytes per item and monster, lookups per second.
target_sources(actor_data_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/actor_tables_bench.cpp)
# Actors: 200 actors of a 1,000-vertex body through the frame driver against the same thing instances
# driven directly, their collision tests for every pair against plain loops over arrays of sphere
# segments, and the bytes an actor holds after its race. On the null GL driver (the code's own cost);
# actor_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(actor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/actor_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::actor nerim::test_writers nerim::test_support nerim::test_upcalls REAL_GL actor_bench_mesa)
target_include_directories(actor_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/actor)
target_include_directories(actor_bench_mesa PRIVATE ${CMAKE_SOURCE_DIR}/tests/actor)
