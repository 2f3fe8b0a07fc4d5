# The wndMgr script module: arbitrary argument tuples through the interpreter (the argument readers
# and the window-handle lookups), over windows of every kind on the recording Direct3D fake (the
# smoke run is 4000 inputs).
nerim_fuzz(wndmgr_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/wndmgr_fuzz.cpp
  DEPS nerim::ui nerim::test_d3d9_fake nerim::test_writers nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/wndmgr.cpp RUNS 4000)
