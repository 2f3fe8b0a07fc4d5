# The data loader's two line tables ("npclist.txt" and "race_height.txt") through their parsers.
nerim_fuzz(loading_tables_fuzz SOURCES loading_tables_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/loading_tables.cpp)
# The guild building list read into script dictionaries in the interpreter (started as the script
# targets start it), its buildings' models registered as races.
nerim_fuzz(guild_list_fuzz SOURCES guild_list_fuzz.cpp
  DEPS nerim::game nerim::test_writers nerim::test_python_lsan nerim::test_upcalls SEEDS seeds/guild_list.cpp)
