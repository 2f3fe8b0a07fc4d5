# Voice: the playback mix of 64 speakers against a plain loop; a chunk's encode and decode against the
# same libFLAC++ calls made directly; a frame's hand-off of 4 chunks against the same engine calls
# and sends from a plain loop. On the fake audio back end.
nerim_bench(voice_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/voice_bench.cpp
  DEPS nerim::game nerim::voice nerim::test_audio nerim::test_flac_writers nerim::test_net_doubles
    nerim::test_upcalls)
target_include_directories(voice_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
