# The model runtime: a converted .gr2 image read and checked, then everything that loads bound,
# sampled and deformed the way the model layer uses it.
nerim_fuzz(granny_file_fuzz SOURCES granny_file_fuzz.cpp DEPS nerim::granny
  SEEDS seeds/granny_file.cpp SEED_DEPS nerim::test_writers)
