# The network client's parsers of what servers send: the login connection over arbitrary bytes,
# the game connection's framing with the dispatchers of its first phases, the Game phase's
# dispatcher with its actor, item and own records, the device identifier file the login request
# reads, and the empire conversion over arbitrary chat text.
nerim_fuzz(login_connector_fuzz SOURCES login_connector_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/login_connector.cpp SEED_DEPS nerim::test_net_peers)
nerim_fuzz(check_packet_fuzz SOURCES check_packet_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/check_packet.cpp SEED_DEPS nerim::test_net_peers nerim::test_writers)
nerim_fuzz(device_id_fuzz SOURCES device_id_fuzz.cpp DEPS nerim::game nerim::test_upcalls SEEDS seeds/device_id.cpp)
nerim_fuzz(game_phase_fuzz SOURCES game_phase_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/game_phase.cpp SEED_DEPS nerim::test_net_peers)
nerim_fuzz(empire_text_fuzz SOURCES empire_text_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/empire_text.cpp)
# Server commands, and the chat, whisper, combat and effect records of the Game phase.
nerim_fuzz(server_command_fuzz SOURCES server_command_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/server_command.cpp)
nerim_fuzz(chat_packet_fuzz SOURCES chat_packet_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/chat_packet.cpp SEED_DEPS nerim::test_net_peers)
nerim_fuzz(combat_records_fuzz SOURCES combat_records_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/combat_records.cpp SEED_DEPS nerim::test_net_peers)
