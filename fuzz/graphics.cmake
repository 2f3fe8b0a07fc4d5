# The graphics core's readers of outside input: sub-image files (the parent path and rectangle they
# name, parents looked up through a resource manager whose image loads find no file) and the DDS
# header walk of the texture quality level's top-level drop.
nerim_fuzz(sub_image_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/sub_image_fuzz.cpp
  DEPS nerim::graphics nerim::test_upcalls)
nerim_fuzz(dds_top_mip_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/dds_top_mip_fuzz.cpp
  DEPS nerim::graphics nerim::test_upcalls)
