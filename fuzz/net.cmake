# The network client's parsers of what servers send: the login connection over arbitrary bytes,
# the game connection's framing with the dispatchers of its first phases, and the device
# identifier file the login request reads.
nerim_fuzz(login_connector_fuzz SOURCES login_connector_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/login_connector.cpp SEED_DEPS nerim::test_net_peers)
nerim_fuzz(check_packet_fuzz SOURCES check_packet_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/check_packet.cpp SEED_DEPS nerim::test_net_peers nerim::test_writers)
nerim_fuzz(device_id_fuzz SOURCES device_id_fuzz.cpp DEPS nerim::game nerim::test_upcalls SEEDS seeds/device_id.cpp)
