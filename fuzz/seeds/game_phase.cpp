// Game-phase streams: actor and item records, the records the dispatcher reads itself, packets of
// families not built yet, phase packets and pings, sync positions with a remainder, and damaged
// records. The first byte sets up the player (a main character, VID 50), the second the pieces.
#include "FuzzSeeds.h"
#include "NetGamePackets.h"

namespace {

using nerim::test::net::ActorRecord;
using nerim::test::net::Bytes;
using nerim::test::net::ItemRecord;
using nerim::test::net::Writer;
namespace packet = nerim::test::net::packet;
using nerim::fuzz::Join;

}  // namespace

// Adds streams of records laid end to end, each beginning with its header byte. A record such as
// U8(84).U32(5) is five bytes with no length among them, so a body of the wrong size would shift
// everything behind it.
NERIM_FUZZ_SEEDS(game_phase_fuzz) {
  ActorRecord player;
  player.vid = 50;
  player.type = 6;
  player.name = "hero";
  // The copy keeps the name "hero" and all other fields not set below, so the two actors differ in
  // VID, type and race alone.
  ActorRecord npc = player;
  npc.vid = 51;
  npc.type = 1;
  npc.race = 20038;
  ItemRecord item;
  item.cell = 5;
  item.vnum = 19;
  // The numbers 50 and 51 in the later records refer to the two actors, so the adds have to come
  // first. The delete of 51 is last because Ownership still names it.
  seeds.Add(
      "actors", {101, 199},
      Join({packet::CharacterAdd(player), packet::CharacterAdditionalInfo(player), packet::CharacterAdd(npc),
            packet::CharacterAdditionalInfo(npc), packet::CharacterAdd2(player),
            packet::CharacterUpdate(player), packet::CharacterMove(1, 0, 72, 50, 1, 2, 3, 4),
            packet::Ownership(50, 51), packet::SyncPosition({{50, 1, 2}}, 1),
            packet::BuffNPCUseSkill(1, 50, 40), packet::CharacterDelete(51)}));
  // ItemSet2 takes the header as its second argument, so one item goes out under 21, 85 and 128.
  // Bytes(15, 0) means fifteen zeros; with braces it would be the two bytes 15 and 0.
  seeds.Add("items", {0, 63},
            Join({packet::ItemSet(item), packet::ItemSet2(item, 21), packet::ItemUpdate(item),
                  packet::Fixed(22, Bytes(15, 0)), packet::Fixed(28, {1, 2, 3}), packet::Fixed(29, {1}),
                  packet::Fixed(30, {1, 2}), packet::Fixed(26, Bytes(20, 1)), packet::Fixed(27, Bytes(4, 1)),
                  packet::Fixed(31, Bytes(29, 'o')), Writer().U8(84).U32(5).bytes, packet::ItemSet2(item, 85),
                  packet::Fixed(86, {1}), packet::Fixed(87, {}), packet::Fixed(88, {2}),
                  packet::Fixed(122, {2}), packet::ItemSet2(item, 128), packet::Fixed(129, {1})}));
  // The length in record 110 counts the whole record: 1 header byte, 2 length bytes, 1 more byte
  // and 16 of fill make 20. The second one has no fill and so says 4.
  seeds.Add("inline records", {1, 17},
            Join({Writer().U8(13).U32(5).bytes,
                  packet::Fixed(18, Bytes(6, 0)),
                  Writer().U8(36).U32(1).U32(2).U16(3).bytes,
                  packet::Fixed(43, Bytes(5, 0)),
                  packet::Fixed(61, Bytes(17, 0)),
                  Writer().U8(80).U32(9).bytes,
                  packet::Fixed(82, {}),
                  packet::Fixed(83, {1}),
                  Writer().U8(106).U32(7).bytes,
                  Writer().U8(110).U16(20).U8(1).Fill(16, 0).bytes,
                  Writer().U8(110).U16(4).U8(1).bytes,
                  Writer().U8(111).U32(5).U8(0).bytes,
                  packet::Fixed(112, {1}),
                  packet::Fixed(121, {1}),
                  packet::Fixed(123, Bytes(12, 0)),
                  packet::Fixed(124, Bytes(4, 0)),
                  Writer().U8(131).Text("love", 25).U8(3).bytes,
                  packet::Fixed(132, {2}),
                  Writer().U8(155).U32(3).bytes,
                  packet::Fixed(161, Bytes(8, 1)),
                  packet::Fixed(164, Bytes(17, 0)),
                  packet::Fixed(216, Bytes(21, 1)),
                  packet::Fixed(218, Bytes(53, 'k')),
                  Writer().U8(240).U8(1).U32(2).bytes}));
  // Pings stand on both sides of Phase(5), which leaves records to read before and after the
  // change of phase.
  seeds.Add("families not built, padding, phases and pings", {0, 199},
            Join({{0, 0},
                  packet::Dynamic16(4, Bytes(20, 'c')),
                  packet::Dynamic32(139, Bytes(9, 1)),
                  packet::Fixed(150, Bytes(5, 0)),
                  packet::Ping(),
                  packet::Phase(5),
                  packet::Ping(),
                  packet::HybridKeys({1, 0, 0, 0, 0, 0}),
                  packet::HandshakeOK(),
                  packet::Handshake(1, 1000, 20)}));
  // The 110 record claims 3 bytes, one less than the shortest form above, which has 4. An intact
  // 121 record follows it, ahead of the last piece.
  seeds.Add("damaged", {1, 3}, Join({{5, 2, 0}, {110, 3, 0}, packet::Fixed(121, {1}), {12, 1, 2}}));
}
