# The shop add-on's server packet 139 through the Game phase into the add-on's client state, with
# boards and a title module in the interpreter; each packet followed by a ping. Its skin table and
# ".msm" files as arbitrary bytes; its four JSON files loaded, changed, saved and read back as held;
# and the haskshop module with fuzzed argument tuples over a game connection and a small item table
# (its smoke run is 4000 inputs).
nerim_fuzz(offlineshop_packet_fuzz SOURCES offlineshop_packet_fuzz.cpp
  DEPS nerim::test_net_doubles nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/offlineshop_packet.cpp SEED_DEPS nerim::test_net_peers)
nerim_fuzz(shop_skin_fuzz SOURCES shop_skin_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/shop_skin.cpp)
nerim_fuzz(shop_history_fuzz SOURCES shop_history_fuzz.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/shop_history.cpp)
nerim_fuzz(haskshop_module_fuzz SOURCES haskshop_module_fuzz.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/haskshop_module.cpp RUNS 4000)
