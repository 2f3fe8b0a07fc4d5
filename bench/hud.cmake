# The HUD: the minimap's frame (Update and Render: 100 characters of every kind, 20 party observers,
# 10 quest targets) and the atlas' frame (60 marks, 10 way points, 5 guild areas) on the minimap's
# world, each against the same marks placed and drawn plainly with the same images and buffers, and
# the minimap frame's allocations. On the null GL driver (the code's own cost); minimap_bench_mesa
# keeps the Mesa figures beside it.
nerim_bench_null_gl(minimap_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hud_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::test_hud_world nerim::test_characters nerim::test_d3d9_fake nerim::test_support nerim::test_upcalls
  REAL_GL minimap_bench_mesa)
