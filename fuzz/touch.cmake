# The touch layer's files: the touch settings "touch.cfg" and the development login file.
nerim_fuzz(touch_config_fuzz SOURCES touch_config_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/touch_config.cpp)
nerim_fuzz(test_login_fuzz SOURCES test_login_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/test_login.cpp)
