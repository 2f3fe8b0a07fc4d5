# The HUD. Name tags: fuzzed registrations, owners, bubbles and attaches (arbitrary bytes in texts and
# country codes), characters deleted under their tags, the clock and the input block, and the textTail
# module with fuzzed argument tuples, over a real character manager on the characters fixture and the
# recording Direct3D fake; each input ends with the five passes (seven characters made and destroyed an
# input: the smoke run is 1000 inputs).
nerim_fuzz(text_tail_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_tail_fuzz.cpp
  DEPS nerim::game nerim::test_characters nerim::test_d3d9_fake nerim::test_writers nerim::test_python_lsan
    nerim::test_upcalls
  SEEDS seeds/text_tail.cpp RUNS 1000)
