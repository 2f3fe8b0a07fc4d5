# The local player: a frame of the main character's event-handler traffic (state reports and 16
# pushed victims flushed) on the characters' test world against the same requests written with the
# stream's send calls in a loop; a skill use end to end (checks, target choice, a fan search over 100
# characters, extra targets, the requests) against the same steps written plainly over a vector.
nerim_bench(player_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_clock nerim::test_graphics
    nerim::test_platform nerim::test_net_doubles nerim::test_upcalls)
target_include_directories(player_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
# The character previews: one preview drawn into its 128 x 256 render target and shown as the
# window's quad each frame, against the same model drawn straight into the back buffer through the
# same viewport plus one textured quad. On the null GL driver; render_target_bench_mesa keeps the Mesa
# figures beside it.
nerim_bench_null_gl(render_target_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_target_bench.cpp ${NERIM_BENCH_GRAPHICS}
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_support nerim::test_upcalls
  REAL_GL render_target_bench_mesa)
