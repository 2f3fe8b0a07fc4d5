# The wndMgr module: an inventory of 5 x 9 slots and 200 other windows made by a script, updated
# and drawn by the window manager, against the same quads, lines and glyphs drawn directly through
# the graphics core, in the same run. On the null GL driver (the code's own cost); wndmgr_bench_mesa
# keeps the Mesa figures beside it.
nerim_bench_null_gl(wndmgr_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wndmgr_bench.cpp ${NERIM_BENCH_GRAPHICS}
  DEPS nerim::ui nerim::test_support nerim::test_writers nerim::test_upcalls REAL_GL wndmgr_bench_mesa)
