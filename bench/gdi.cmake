# GDI text: a 64-character line measured and drawn with warm glyph caches, against FreeType's
# own render of the same glyphs in the same run.
nerim_bench(gdi_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_bench.cpp
  DEPS nerim::win32 nerim::test_upcalls nerim::test_support PkgConfig::FREETYPE)
