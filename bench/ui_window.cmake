# The UI windows: picking under 4,096 points in a tree of 1,000 windows against a hand-written walk
# over the same rectangles, and the update and render passes over the same tree with a script
# object behind every window (the cost per window and the interpreter's share). On the null GL
# driver: the passes run inside a scene, and the figures are the code's own.
nerim_bench_null_gl(ui_window_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_window_bench.cpp
  DEPS nerim::ui nerim::test_upcalls)
