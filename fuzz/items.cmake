# The game features around items: the trade's records into the real trade state (exchange_records_fuzz);
# the encyclopedia's readers over one input split into its refine table, drop files and item table,
# then fuzzed monster records (four files written an input: the smoke run is 2000 inputs); and the
# acce, cube_renewal, championsleague, switchbot and wiki modules with fuzzed argument tuples over models
# a fed connection filled (at most 64 calls an input: the smoke run is 2000 inputs); the shop and
# safebox modules the same way over a shop, safebox and mall a fed connection filled.
nerim_fuzz(exchange_records_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/exchange_records_fuzz.cpp
  DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/exchange_records.cpp SEED_DEPS nerim::test_net_peers)
nerim_fuzz(wiki_data_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/wiki_data_fuzz.cpp
  DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/wiki_data.cpp SEED_DEPS nerim::test_writers RUNS 2000)
nerim_fuzz(feature_modules_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/feature_modules_fuzz.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_writers nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/feature_modules.cpp RUNS 2000)
nerim_fuzz(stores_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/stores_module_fuzz.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_net_peers nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/stores_module.cpp RUNS 2000)
# The ground items: fuzzed ground add, delete, ownership and loot records into the connection with the
# real items over the characters fixture, each followed by a frame and both searches; and the item
# module (with the grpImage setters and the skill module's icon deleter) with fuzzed argument tuples
# over the fixture's table, an icon and the ground items (at most 48 calls an input: the smoke runs are
# 2000 inputs).
# Its file-local names meet those of exchange_records_fuzz and item_module_fuzz: a unity group of its own.
nerim_fuzz(ground_items_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ground_items_fuzz.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_characters nerim::test_d3d9_fake nerim::test_upcalls
  SEEDS seeds/ground_items.cpp SEED_DEPS nerim::test_net_peers RUNS 2000 UNITY_GROUP ground_items_fuzz)
nerim_fuzz(item_module_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/item_module_fuzz.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_python_lsan nerim::test_upcalls
    nerim::test_writers
  SEEDS seeds/item_module.cpp RUNS 2000)
