# The quest dialogues: a dialogue of 2000 letters with colours, delays and line breaks typed by the
# engine at 17 ms frames and drawn every frame, against a plain loop appending the same characters to
# pooled text instances and breaking at the same counts; a 4 KB server text registered against the
# parser alone; the budget of a frame of four open dialogues of 30 visible lines; the memory that long
# server texts and a long cinematic file cost; the budget of a frame of a confirm wait whatever the
# scripts' left-time format. On the null GL driver; quest_bench_mesa keeps the Mesa figures beside.
nerim_bench_null_gl(quest_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quest_bench.cpp ${NERIM_BENCH_GRAPHICS}
  DEPS nerim::game nerim::test_writers nerim::test_support nerim::test_upcalls
  REAL_GL quest_bench_mesa)
