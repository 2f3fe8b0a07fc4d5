# The model layer's readers of outside files.
# Attribute files (".mdatr"): loaded, placed, asked for heights and picks, their shapes built and tested.
nerim_fuzz(attribute_data_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/attribute_data_fuzz.cpp
  DEPS nerim::models nerim::test_upcalls
  SEEDS seeds/attribute_data.cpp SEED_DEPS nerim::test_writers)
