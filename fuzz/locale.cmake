# Server texts through the locale texts' token expansion and line splitting, and locale string
# files through their loader.
nerim_fuzz(locale_text_fuzz SOURCES locale_text_fuzz.cpp DEPS nerim::game nerim::test_upcalls)
