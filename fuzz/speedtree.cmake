# The tree runtime: a converted tree file loaded, computed and asked for every part of its geometry at
# chosen and explicit levels, with everything the answers point at read.
nerim_fuzz(tree_file_fuzz SOURCES tree_file_fuzz.cpp DEPS nerim::speedtree
  SEEDS seeds/tree_file.cpp SEED_DEPS nerim::test_writers)
