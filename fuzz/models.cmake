# The model layer's reading of converted .gr2 files: the model resource built from the input through
# the resource manager's model-file path on the recording Direct3D fake, then its models posed,
# skinned and drawn by instances playing its motions.
nerim_fuzz(models_thing_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_thing_fuzz.cpp
  DEPS nerim::models nerim::test_d3d9_fake nerim::test_upcalls
  SEEDS seeds/models_thing.cpp SEED_DEPS nerim::test_writers)
# Attribute files (".mdatr"): loaded, placed, asked for heights and picks, their shapes built and tested.
nerim_fuzz(attribute_data_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/attribute_data_fuzz.cpp
  DEPS nerim::models nerim::test_upcalls
  SEEDS seeds/attribute_data.cpp SEED_DEPS nerim::test_writers)
# The tree wrapper: a converted tree file loaded into a main tree with its buffers and strip tables on
# the recording Direct3D fake, an instance placed, its collision built and every part drawn at several
# levels of detail.
# Its file-local names meet those of models_thing_fuzz: a unity group of its own.
nerim_fuzz(tree_wrapper_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_wrapper_fuzz.cpp
  DEPS nerim::models nerim::test_d3d9_fake nerim::test_upcalls
  SEEDS seeds/tree_wrapper.cpp SEED_DEPS nerim::test_writers UNITY_GROUP tree_wrapper_fuzz)
