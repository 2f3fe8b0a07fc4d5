# The effects layer and the sound engine: an effect script with 10 particle, 2 mesh and 2 light
# groups loaded against the same file parsed and read with the text reader's getters in a flat
# loop; 1,000 positional sounds against a plain scan of miniaudio sounds for an idle one with the
# same calls; and the memory of the sound data cache and of a voice.
nerim_bench(effects_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_bench.cpp
  DEPS nerim::effects nerim::test_writers nerim::test_support nerim::test_upcalls)
