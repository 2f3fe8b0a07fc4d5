# The data loader's two line tables ("npclist.txt" and "race_height.txt") through their parsers.
nerim_fuzz(loading_tables_fuzz SOURCES loading_tables_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/loading_tables.cpp)
