# The 128-bit XTEA keys the item table ("item_proto") and the monster table ("mob_proto") are written
# under. They protect nothing (every client carries them); the client and the tool that writes the
# tables (nerim-demo-data) must only be built with the same values. 32 hexadecimal digits each: the
# four key words in order, eight digits a word, most significant digit first.
#
# Included where the keys are compiled in; it sets NERIM_ITEM_PROTO_KEY_WORDS and
# NERIM_MOB_PROTO_KEY_WORDS to the four words as C initialisers ("0x...u,0x...u,0x...u,0x...u").
set(NERIM_ITEM_PROTO_KEY "790cc462c99e5b209fcc314fda6707f8" CACHE STRING
  "XTEA key of the item table: 32 hexadecimal digits, the four key words in order")
set(NERIM_MOB_PROTO_KEY "09ce7a070eb32379b9a0024daa54e997" CACHE STRING
  "XTEA key of the monster table: 32 hexadecimal digits, the four key words in order")

function(nerim_table_key_words setting out)
  set(value "${${setting}}")
  if(NOT value MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "${setting} must be 32 hexadecimal digits")
  endif()
  string(LENGTH "${value}" length)
  if(NOT length EQUAL 32)
    message(FATAL_ERROR "${setting} must be 32 hexadecimal digits, not ${length}")
  endif()
  set(words "")
  foreach(start 0 8 16 24)
    string(SUBSTRING "${value}" ${start} 8 word)
    list(APPEND words "0x${word}u")
  endforeach()
  list(JOIN words "," joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

nerim_table_key_words(NERIM_ITEM_PROTO_KEY NERIM_ITEM_PROTO_KEY_WORDS)
nerim_table_key_words(NERIM_MOB_PROTO_KEY NERIM_MOB_PROTO_KEY_WORDS)
