# Text: a frame of 500 colour-tagged lines laid out and drawn through text instances against the
# same glyph quads drawn directly on the Direct3D 9 device, and the first use of 2,000 glyphs in
# a new atlas against the GDI emulation's own draw rate, in the same run. On the null GL driver
# (the code's own cost); text_bench_mesa keeps the Mesa figures beside it.
nerim_bench_null_gl(text_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp ${NERIM_BENCH_GRAPHICS}
  DEPS nerim::graphics nerim::test_support nerim::test_upcalls REAL_GL text_bench_mesa)
