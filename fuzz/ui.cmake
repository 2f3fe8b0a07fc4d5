# UI windows: the Base64 picture a server sends for the captcha, as the expanded image box decodes it
# (the text with its bound, then the bytes as a picture on the recording Direct3D fake).
nerim_fuzz(captcha_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/captcha_fuzz.cpp
  DEPS nerim::ui nerim::test_d3d9_fake nerim::test_writers nerim::test_upcalls
  SEEDS seeds/captcha.cpp SEED_DEPS nerim::test_writers)
