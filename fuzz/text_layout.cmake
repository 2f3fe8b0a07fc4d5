# Text instances: arbitrary tagged text (colour, link and emoji tags, code-page tokens, broken
# UTF-8, Arabic) laid out and drawn on the recording Direct3D fake with the emulated GDI's glyphs.
nerim_fuzz(text_layout_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_layout_fuzz.cpp
  DEPS nerim::graphics nerim::test_d3d9_fake nerim::test_upcalls)
