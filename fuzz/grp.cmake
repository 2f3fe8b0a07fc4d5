# The script modules grp, grpImage and grpText: arbitrary argument tuples through the interpreter
# (the argument readers and the handle registry), on the recording Direct3D fake; the game's item and
# skill modules are linked for their icon deleters. Each input is a run of calls through the
# interpreter: the smoke run is 2000 inputs.
nerim_fuzz(grp_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/grp_fuzz.cpp
  DEPS nerim::graphics nerim::game nerim::test_d3d9_fake nerim::test_writers nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/grp.cpp RUNS 2000)
