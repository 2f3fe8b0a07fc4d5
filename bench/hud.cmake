# The HUD: the minimap's frame (Update and Render: 100 characters of every kind, 20 party observers,
# 10 quest targets) and the atlas' frame (60 marks, 10 way points, 5 guild areas) on the minimap's
# world, each against the same marks placed and drawn plainly with the same images and buffers, and
# the minimap frame's allocations; a burst of 40,000 quest targets through the connection's Game
# phase against a plain loop keeping them by id. On the null GL driver (the code's own cost);
# minimap_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(minimap_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hud_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::test_hud_world nerim::test_characters nerim::test_d3d9_fake nerim::test_net_doubles
    nerim::test_support nerim::test_upcalls
  REAL_GL minimap_bench_mesa)
# The name tags' frame (the five passes over 100 players of a guild with title, level and flag, 20
# chat bubbles and 50 item names) against the same projection, layout, overlap walk, merge test and
# draws in plain code over the same instances, and the frame's allocations; the frame's growth from
# 500 to 2,000 item names piled at the players' feet (the old overlap walk's beside it), and the frame
# with 50 to 5,000 of them.
nerim_bench_null_gl(texttail_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/texttail_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::test_hud_world nerim::test_characters nerim::test_d3d9_fake nerim::test_writers nerim::test_support
    nerim::test_upcalls
  REAL_GL texttail_bench_mesa)
