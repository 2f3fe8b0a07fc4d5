# D3DX texture loading: DDS files and stb_image formats from memory into device-less textures.
nerim_fuzz(d3dx_texture_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/d3dx_texture_fuzz.cpp
  DEPS nerim::d3d nerim::test_upcalls
  SEEDS seeds/d3dx_texture.cpp SEED_DEPS nerim::test_writers)
