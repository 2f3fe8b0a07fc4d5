# The Direct3D 8 device: vertex-shader declaration tokens as CreateVertexShader reads them.
nerim_fuzz(decl_tokens_fuzz SOURCES decl_tokens_fuzz.cpp DEPS nerim::d3d nerim::test_upcalls
  SEEDS seeds/decl_tokens.cpp)
