# Text helpers of the engine base: text tags (with the Arabic helpers that read the same chat text),
# the dialogue-script parser and the Base64 decoder.
# Their sources share file-local names (Check): each target is a unity group of its own.
nerim_fuzz(text_tag_fuzz SOURCES text_tag_fuzz.cpp DEPS nerim::engine_base nerim::test_upcalls
  SEEDS seeds/text_tag.cpp)
nerim_fuzz(dialogue_script_fuzz SOURCES dialogue_script_fuzz.cpp DEPS nerim::engine_base nerim::test_upcalls
  SEEDS seeds/dialogue_script.cpp UNITY_GROUP dialogue_script_fuzz)
nerim_fuzz(base64_fuzz SOURCES base64_fuzz.cpp DEPS nerim::engine_base nerim::test_upcalls
  SEEDS seeds/base64.cpp UNITY_GROUP base64_fuzz)
