# The application core's outside input: the entry point's command line (switches and the start-up
# script's command line) and the camera files of app.LoadCameraSetting.
nerim_fuzz(startup_switches_fuzz SOURCES startup_switches_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/startup_switches.cpp)
nerim_fuzz(camera_setting_fuzz SOURCES camera_setting_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/camera_setting.cpp)
# The locale-address file of app.LoadLocaleAddr and the text cipher of app.EncryptText/DecryptText.
nerim_fuzz(locale_addr_fuzz SOURCES locale_addr_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/locale_addr.cpp SEED_DEPS nerim::game)
nerim_fuzz(text_cipher_fuzz SOURCES text_cipher_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/text_cipher.cpp SEED_DEPS nerim::game)
# The background module: arbitrary argument tuples through the interpreter on the background, with
# and without a map, over the recording Direct3D fake.
nerim_fuzz(background_module_fuzz SOURCES background_module_fuzz.cpp
  DEPS nerim::game nerim::test_d3d9_fake nerim::test_writers nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/background_module.cpp RUNS 300)
# The app module and the frame's calls into its mouse handler and the settings' interface handler:
# arbitrary argument tuples through the interpreter, with the handlers let go while they are asked,
# on the application created over the recording Direct3D fake.
nerim_fuzz(app_module_fuzz SOURCES app_module_fuzz.cpp
  DEPS nerim::game nerim::test_d3d9_fake nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/app_module.cpp RUNS 2000)
