// Chat and whisper packets: notices with line markers and locale tokens, colour marks, commands,
// speakers, long texts and sizes below the heads.
#include "FuzzSeeds.h"
#include "NetGamePackets.h"
#include "NetRecordSeeds.h"

namespace packet = nerim::test::net::packet;
using nerim::fuzz::RecordSeed;

// Builds the starting inputs for the fuzzer of chat and whisper packets. Each seed is a
// RecordSeed: a number whose bits choose the circumstances, a list of records in the order they
// are to arrive, and the shared prefixed flags. A record pairs a selector with the bytes of a
// packet, 0 for chat and 1 for whispers, and the two must agree.
NERIM_FUZZ_SEEDS(chat_packet_fuzz) {
  // Holds one flag per record for the longest seeds, which have eight; "full fields" has four
  // records and leaves the rest unused. A ninth record in a seed would have no flag here.
  const std::vector<bool> prefixed(8, true);
  // Runs with all option bits clear. The first argument of Chat is the line's type and the second
  // the speaker, which is zero except for "hero: hi". The two [ENTER] markers cut the first text
  // into three lines, and the last text is 1500 characters long.
  seeds.Add("notices and lines", RecordSeed(0,
                                            {{0, packet::Chat(2, 0, "one[ENTER]two[ENTER]three", 1, 1, "tr")},
                                             {0, packet::Chat(8, 0, "[LS;12;a;b]", 0, 1)},
                                             {0, packet::Chat(11, 0, "mission")},
                                             {0, packet::Chat(1, 0, "$gold")},
                                             {0, packet::Chat(1, 0, "@mark")},
                                             {0, packet::Chat(5, 0, "cube open 3")},
                                             {0, packet::Chat(0, 2, "hero: hi", 1, 0, "de")},
                                             {0, packet::Chat(0, 0, std::string(1500, 'a'))}},
                                            prefixed));
  // The two records given as plain bytes are the sizes below the heads: four bytes each, with 12
  // and 33 following the packet's first byte. They are spelled out by hand, while the other
  // records come from Chat and Whisper. A normal chat line and a whisper stand on either side of
  // them, and the 25-character name fills its field.
  seeds.Add("whispers and code page 1256", RecordSeed(3,
                                                      {{1, packet::Whisper(0, "Ana", "hi", 1, 0, "pt")},
                                                       {1, packet::Whisper(5, "GM", "[IN;19]", 0, 1)},
                                                       {1, packet::Whisper(255, "Switchbot", "done")},
                                                       {1, packet::Whisper(3, "Ana", std::string(700, 'w'))},
                                                       {0, packet::Chat(0, 0, "name: hi")},
                                                       {0, {4, 12, 0, 0}},
                                                       {1, {34, 33, 0, 0}},
                                                       {1, packet::Whisper(7, std::string(25, 'n'), "x")}},
                                                      prefixed));
  // Names and country codes that fill their fields without a NUL.
  seeds.Add("full fields", RecordSeed(1 | 4 | 8,
                                      {{1, packet::Whisper(0, std::string(25, 'n'), "hi", 1, 0, "abc")},
                                       {1, packet::Whisper(255, std::string(25, 's'), "note", 0, 0, "abc")},
                                       {0, packet::Chat(0, 0, "hi", 2, 0, "abc")},
                                       {0, packet::Chat(0, 1, "hero: hi", 2, 0, "abc")}},
                                      prefixed));
  // Speakers present, the filter on, 1 and 2 players, 2 an NPC, 3 an enemy.
  seeds.Add("the insult filter", RecordSeed(1 | 4 | 8 | 16 | 32,
                                            {{0, packet::Chat(0, 1, "hero: so bad", 1, 0, "tr")},
                                             {0, packet::Chat(3, 1, "bad:bad")},
                                             {0, packet::Chat(6, 0, "Elif: bad one two")},
                                             {0, packet::Chat(0, 2, "Guard: bad")},
                                             {0, packet::Chat(7, 3, "Wolf: bad")},
                                             {0, packet::Chat(4, 1, "x: \xBF\xE5\xBC\xB3" "bad")},
                                             {0, packet::Chat(0, 1, "bad")},
                                             {0, packet::Chat(6, 0, "no colon bad")}},
                                            prefixed));
}
