# The client settings: "ravok2.cfg" and the per-character option files through their readers.
nerim_fuzz(settings_fuzz SOURCES settings_fuzz.cpp DEPS nerim::game nerim::test_upcalls)
