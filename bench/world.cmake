# The world's data: one terrain cell loaded from an archive (five files, normals, eight splats with
# their alpha textures, 64 patches with vertex and water buffers) against a plain function that
# reads the same bytes, does the same arithmetic and fills the same textures and buffers through
# the Direct3D 9 device; 2,000 property files registered from a list against a loop that reads and
# parses them into maps of strings; the bytes of a pooled cell and of what it holds on the
# device; an area of 400 objects loaded against a plain loop making the same instances, and a frame
# of nine areas against plain loops over the same objects, with the heap of an area and a frame's
# allocations; the outdoor map over a loaded 3 x 3: terrain heights and picking rays against plain
# code over the same heights, the bytes of the 3 x 3 and an update's allocations; a terrain frame on
# both drawing paths against plain loops making the same draws, with a frame's allocations; a frame of
# a full sky of snow against a plain loop doing the same arithmetic into the same buffer with one
# draw. On the null GL driver (the code's own cost); world_bench_mesa keeps the Mesa figures.
nerim_bench_null_gl(world_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_area_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/world_map_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_draw_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/world_snow_bench.cpp
  ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::world nerim::test_writers nerim::test_support nerim::test_upcalls REAL_GL world_bench_mesa)
