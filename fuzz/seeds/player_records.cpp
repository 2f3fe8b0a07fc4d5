// Seeds of player_records_fuzz: the records that fill the player (items of every kind the target's
// table knows, in several windows and with stones and attributes; quick slots; skill levels with
// grades; party members, links and updates; the calendar with texts filling their fields; affects;
// points; a dungeon destination; server-placed effects by command), each behind the target's two
// mode bytes (main VID 50, pieces of 200).
#include "FuzzSeeds.h"
#include "NetFeaturePackets.h"
#include "NetGamePackets.h"

namespace {

using nerim::fuzz::Join;
using nerim::test::net::Bytes;
using nerim::test::net::CalendarDay;
using nerim::test::net::CalendarEvent;
using nerim::test::net::ItemRecord;
using nerim::test::net::Writer;
namespace packet = nerim::test::net::packet;

ItemRecord PlayerSeedItem(uint8_t window, uint16_t cell, uint32_t vnum, int32_t socket0, uint8_t attribute0) {
  ItemRecord item;
  item.window = window;
  item.cell = cell;
  item.vnum = vnum;
  item.count = 10;
  item.sockets[0] = socket0;
  item.sockets[1] = 2;
  item.attributeTypes[0] = attribute0;
  item.attributeValues[0] = -7;
  return item;
}

}  // namespace

NERIM_FUZZ_SEEDS(player_records_fuzz) {
  const Bytes mode = {50, 199};
  seeds.Add("items", mode,
            Join({packet::ItemSet(PlayerSeedItem(1, 0, 11, 1, 0)), packet::ItemSet(PlayerSeedItem(1, 230, 19, 28030, 3)),
                  packet::ItemSet(PlayerSeedItem(1, 1250, 85001, 0, 1)), packet::ItemSet(PlayerSeedItem(5, 3, 41001, 0, 2)),
                  packet::ItemSet2(PlayerSeedItem(1, 4, 70001, 0, 0), 21),
                  packet::ItemSet(PlayerSeedItem(11, 4, 8001, 0, 0)), packet::ItemSet(PlayerSeedItem(1, 5, 27400, 0, 0))}));
  seeds.Add("quick slots and skills", mode,
            Join({packet::Fixed(28, {3, 2, 9}), packet::Fixed(28, {35, 1, 255}), packet::Fixed(29, {3}),
                  packet::Fixed(30, {3, 35}), packet::Fixed(72, Bytes(255, 9)),
                  packet::Fixed(76, Writer().Fill(6 * 112, 0).U8(2).U8(35).Fill(4, 0).U8(3).U8(41).Fill(4, 0)
                                        .Fill(6 * 141, 1).bytes)}));
  seeds.Add("party", mode,
            Join({packet::Fixed(78, Writer().U32(7).Text("Ayla", 25).bytes),
                  packet::Fixed(91, Writer().U32(7).U32(700).bytes),
                  packet::Fixed(79, Writer().U32(7).U8(2).U8(40).Fill(14, 1).bytes),
                  packet::Fixed(92, Writer().U32(7).U32(50).bytes), packet::Fixed(80, Writer().U32(7).bytes)}));
  CalendarEvent event;
  event.id = 4;
  event.name = std::string(30, 'n');
  event.text = std::string(30, 't');
  seeds.Add("calendar", mode, packet::Calendar(100, {CalendarDay{3, {event, event}}, CalendarDay{9, {}}}));
  seeds.Add("affects and points", mode,
            Join({packet::AffectAdd(200, 5, 10, 0, 60, 0), packet::AffectAdd(200, 0, 11, 0, 60, 0),
                  packet::AffectAdd(832, 128, 1, 0, 30, 0), packet::AffectRemove(200, 5),
                  packet::PointChange(50, 1, 0, 57), packet::PointChange(50, 14, 0, -95),
                  packet::PointChange(50, 128, 0, 0), packet::PVP(51, 50, 1), packet::PVP(50, 51, 3)}));
  seeds.Add("dungeon and effects", mode,
            Join({packet::Fixed(110, Writer().U16(20).U8(1).U64(0x1234567890ull).U64(77).bytes),
                  packet::Chat(5, 0, "ZididoroEffectAdd 1 0 3 1.5 2.5 0 90 1"),
                  packet::Chat(5, 0, "ZididoroEffectAdd 2 51 9 0 0 0 0 0"), packet::Chat(5, 0, "ZididoroEffectRemove 0")}));
}
