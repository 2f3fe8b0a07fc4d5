# The shop add-on's server packet 139 through the Game phase into the add-on's client state, with
# boards and a title module in the interpreter; each packet followed by a ping.
nerim_fuzz(offlineshop_packet_fuzz SOURCES offlineshop_packet_fuzz.cpp
  DEPS nerim::test_net_doubles nerim::test_python_lsan nerim::test_upcalls
  SEEDS seeds/offlineshop_packet.cpp SEED_DEPS nerim::test_net_peers)
