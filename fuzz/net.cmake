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
# The channel-status service's answer over a loopback connection, and the net module's loot settings
# dictionary built in the interpreter.
nerim_fuzz(channel_state_fuzz SOURCES channel_state_fuzz.cpp DEPS nerim::game nerim::test_upcalls
  SEEDS seeds/channel_state.cpp)
nerim_fuzz(loot_settings_fuzz SOURCES loot_settings_fuzz.cpp DEPS nerim::game nerim::test_python_lsan
  nerim::test_upcalls SEEDS seeds/loot_settings.cpp)
# The Loading phase's packets (and what it hands to the Game dispatcher), and the records of the
# game phase's entry and the map, each followed by a ping; warps are pointed at a refusing port.
nerim_fuzz(loading_phase_fuzz SOURCES loading_phase_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/loading_phase.cpp SEED_DEPS nerim::test_net_peers)
nerim_fuzz(map_records_fuzz SOURCES map_records_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/map_records.cpp SEED_DEPS nerim::test_net_peers)

# The receive families of shops, trade and quests; guilds; party, messenger, skills, refine and
# fishing; item shop and calendar; the feature windows: one target each over one source, the
# family chosen at build time (fuzz/seeds/NetRecordFamilies.h).
set(NERIM_NET_RECORD_FAMILIES shop guild party itemshop feature)
foreach(family IN LISTS NERIM_NET_RECORD_FAMILIES)
  list(FIND NERIM_NET_RECORD_FAMILIES ${family} index)
  math(EXPR index "${index} + 1")
  nerim_fuzz(net_${family}_records_fuzz SOURCES net_records_fuzz.cpp
    DEPS nerim::test_net_doubles nerim::test_python_lsan nerim::test_upcalls
    SEEDS seeds/net_records.cpp SEED_DEPS nerim::test_net_peers)
  target_compile_definitions(net_${family}_records_fuzz PRIVATE NERIM_NET_RECORD_FAMILY=${index})
  target_include_directories(net_${family}_records_fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR}/seeds)
endforeach()

# Server commands, and the chat, whisper, combat and effect records of the Game phase.
nerim_fuzz(server_command_fuzz SOURCES server_command_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/server_command.cpp)
# Its file-local names meet those of map_records_fuzz: a unity group of its own.
nerim_fuzz(chat_packet_fuzz SOURCES chat_packet_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/chat_packet.cpp SEED_DEPS nerim::test_net_peers UNITY_GROUP chat_packet_fuzz)
# Its file-local names meet those of map_records_fuzz and chat_packet_fuzz: a unity group of its own.
nerim_fuzz(combat_records_fuzz SOURCES combat_records_fuzz.cpp DEPS nerim::test_net_doubles nerim::test_upcalls
  SEEDS seeds/combat_records.cpp SEED_DEPS nerim::test_net_peers UNITY_GROUP combat_records_fuzz)
