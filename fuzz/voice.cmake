# Voice: FLAC streams into the voice engine's decode, and relayed voice packets through the Game
# phase's handler into the real voice chat, both on the fake audio back end.
nerim_fuzz(flac_decode_fuzz SOURCES flac_decode_fuzz.cpp DEPS nerim::voice nerim::test_audio
  SEEDS seeds/flac_decode.cpp SEED_DEPS nerim::test_flac_writers)
# Its file-local names meet those of flac_decode_fuzz: a unity group of its own.
nerim_fuzz(voice_packet_fuzz SOURCES voice_packet_fuzz.cpp
  DEPS nerim::test_net_doubles nerim::test_audio nerim::test_upcalls
  SEEDS seeds/voice_packet.cpp SEED_DEPS nerim::test_net_peers nerim::test_flac_writers
  UNITY_GROUP voice_packet_fuzz)
