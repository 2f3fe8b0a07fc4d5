# The script modules grp, grpImage and grpText: arbitrary argument tuples through the interpreter
# (the argument readers and the handle registry), on the recording Direct3D fake.
nerim_fuzz(grp_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/grp_fuzz.cpp
  DEPS nerim::graphics nerim::test_d3d9_fake nerim::test_writers nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/grp.cpp)
