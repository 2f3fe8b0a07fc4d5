# The local player: fuzzed game-phase records for items, quick slots, skills, party, calendar,
# affects and server-placed effects into the connection with the real player attached, then every
# item check and chat link on every stored cell.
nerim_fuzz(player_records_fuzz SOURCES player_records_fuzz.cpp
  DEPS nerim::test_net_doubles nerim::test_writers nerim::test_support nerim::test_upcalls
  SEEDS seeds/player_records.cpp SEED_DEPS nerim::test_net_peers)
