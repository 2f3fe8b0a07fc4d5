# The game features around items: the trade's records into the real trade state (exchange_records_fuzz).
nerim_fuzz(exchange_records_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/exchange_records_fuzz.cpp
  DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/exchange_records.cpp SEED_DEPS nerim::test_net_peers)
