// Seeds of the record fuzz targets: a valid record of every sub-header of each family, and the
// boundary records of the tests (short heads, counts beyond the packet, four shop tabs, long friend
// names, the switchbot's two totals, voice heads of every kind, text fields filled to their width
// without a NUL), in the targets' input format.
#include <string>

#include "FuzzSeeds.h"
#include "NetFeaturePackets.h"
#include "NetRecordFamilies.h"

namespace {

using nerim::fuzz::net_records::Record;
using nerim::test::net::Bytes;
using nerim::test::net::CalendarEvent;
using nerim::test::net::ItemShopItem;
using nerim::test::net::ItemShopLog;
using nerim::test::net::Writer;
namespace packet = nerim::test::net::packet;

// A packet of the game server as one record of the input format: its body without the header (and
// without the 16-bit total of a length-prefixed row, which the target writes again).
Bytes Of(int family, const Bytes& packet, bool lengthPrefixed) {
  // A length-prefixed packet loses its header byte and two bytes of total, a fixed one only its
  // header: 10 bytes leave a body of 7 or of 9.
  const size_t skip = lengthPrefixed ? 3 : 1;
  // The header byte is still handed over, as packet[0], beside the family number. The packet must
  // hold at least the skipped bytes, or the range would start past its end.
  return Record(family, packet[0], Bytes(packet.begin() + static_cast<long>(skip), packet.end()));
}

// Joins records back to back into one input, and also grows packet bodies. The two arguments must
// be different vectors, since a vector may not insert a range of itself.
void Append(Bytes& all, const Bytes& more) {
  all.insert(all.end(), more.begin(), more.end());
}

}  // namespace

// Every packet here becomes a seed of its own and is also appended to one long input, so that the
// target starts both from single records and from a run of them. The other record targets below
// follow the same pattern, each with its own family number, which is 1 here.
NERIM_FUZZ_SEEDS(net_shop_records_fuzz) {
  Bytes all;
  for (const Bytes& p :
       {packet::ShopStart(7), packet::ShopStart(7, 39), packet::ShopStartTabs(8, 3, 3),
        packet::ShopStartTabs(8, 4, 1), packet::Shop(1), packet::Shop(3, Writer().U64(9).bytes),
        packet::Shop(5), packet::Shop(9), packet::QuestInfo(1, 0x7F, Bytes(128, 'q')),
        packet::QuestInfo(1, 1, {0}), packet::Script(1, "say(\"x\")")}) {
    seeds.Add("dynamic", Of(1, p, true));
    Append(all, Of(1, p, true));
  }
  // The tab's 32-byte text is filled to the end with no NUL, and 40 items follow it.
  Bytes fullTab = Writer().U32(8).U8(1).Fill(32, 'A').U8(0).bytes;
  for (int i = 0; i < 40; ++i) Append(fullTab, packet::ShopItem(1, 5));
  // The body has seven fields, 99 bytes in all, to go with the seven bits set in 0x7F. The record
  // with 0x02 carries only the second of them, the 31-byte text.
  const Bytes fullQuest =
      Writer().U8(1).Fill(31, 'T').Fill(17, 'C').U32(60).Fill(17, 'W').U32(3).Fill(25, 'I').bytes;
  for (const Bytes& p : {packet::Shop(10, fullTab), packet::QuestInfo(2, 0x7F, fullQuest),
                         packet::QuestInfo(3, 0x02, Writer().Text("[SN;1]", 31).bytes)}) {
    seeds.Add("full fields", Of(1, p, true));
    Append(all, Of(1, p, true));
  }
  // These packets have no 16-bit total, hence the false: only the header byte is dropped. The last
  // two carry 33 and 65 characters to leave their text fields without a NUL.
  for (const Bytes& p : {packet::ShopSign(5, "sign"), packet::Exchange(1, 1, 2, 3, 4),
                         packet::Exchange(5, 0, 0), packet::QuestConfirm("q?", 1, 2),
                         packet::ShopSign(6, std::string(33, 's')), packet::QuestConfirm(std::string(65, 'q'), 1, 2)}) {
    seeds.Add("fixed", Of(1, p, false));
    Append(all, Of(1, p, false));
  }
  seeds.Add("all", all);
}

NERIM_FUZZ_SEEDS(net_guild_records_fuzz) {
  Bytes all;
  // The position in this table is the sub-header the payload is sent under, so a new entry belongs
  // at the end or at its own number; one put in the middle would shift all that follow.
  const Bytes payloads[] = {Bytes(4, 1),
                            packet::GuildMember(1, 1, "ann"),
                            Writer().U8(2).Fill(22, 'g').bytes,
                            Bytes(6, 0),
                            Bytes(4, 2),
                            Bytes(10, 3),
                            Bytes(2, 4),
                            Bytes(36, 5),
                            Writer().U8(1).Fill(80, 'c').bytes,
                            Bytes(5, 6),
                            Bytes(5, 7),
                            Bytes(17, 8),
                            Bytes(5, 9),
                            Bytes(18, 'i'),
                            Writer().U32(1).U32(2).U8(0).U8(3).U32(4).U32(5).bytes,
                            Bytes(35, 'n'),
                            Bytes(17, 1),
                            Bytes(8, 2),
                            Bytes(12, 3),
                            Bytes(4, 4),
                            Bytes(3, 0)};
  // The 21 payloads give sub-headers 0 to 20.
  for (uint8_t sub = 0; sub < sizeof(payloads) / sizeof(payloads[0]); ++sub) {
    const Bytes record = Of(2, packet::Guild(sub, payloads[sub]), true);
    seeds.Add("guild", record);
    Append(all, record);
  }
  // The first payload byte claims 200 while a single byte follows it. This record and the next are
  // seeds of their own and are not part of the joined input.
  seeds.Add("counts beyond the payload", Of(2, packet::Guild(3, {200, 1}), true));
  seeds.Add("a member's name filling its field",
            Of(2, packet::Guild(2, packet::GuildMember(1, 1, std::string(25, 'm'))), true));
  seeds.Add("all", all);
}

NERIM_FUZZ_SEEDS(net_party_records_fuzz) {
  Bytes all;
  // The first byte of each row is the packet's header, which Of takes as packet[0]. Header 78
  // comes twice, with a short name in its 25-byte field and with one that fills it and leaves no
  // NUL.
  const Bytes fixed[] = {Writer().U8(77).U32(200).bytes,
                         Writer().U8(78).U32(5).Text("ann", 25).bytes,
                         Writer().U8(78).U32(6).Fill(25, 'm').bytes,
                         Writer().U8(79).U32(5).Fill(16, 1).bytes,
                         Writer().U8(91).U32(5).U32(200).bytes,
                         Writer().U8(92).U32(5).U32(100).bytes,
                         packet::Fixed(72, Bytes(255, 1)),
                         packet::Fixed(76, Bytes(1530, 1)),
                         Writer().U8(95).U16(7).U32(1).U32(2).U8(9).U64(3).U32(4).Fill(40, 5).bytes,
                         Writer().U8(119).U8(1).U16(7).U32(1).U32(2).U8(2).U64(3).U32(4).Fill(40, 5).bytes,
                         Writer().U8(89).U8(4).U32(100).U8(1).bytes,
                         Writer().U8(89).U8(5).U32(0).U8(1).bytes};
  for (const Bytes& p : fixed) {
    seeds.Add("fixed", Of(3, p, false));
    Append(all, Of(3, p, false));
  }
  // Two entries, each a leading byte and a name; the byte is 1 for the first and 0 for the second,
  // so both values are read in one list.
  const Bytes friends =
      Writer().U8(1).Raw(packet::FriendName("ann")).U8(0).Raw(packet::FriendName("bob")).bytes;
  // The name of 255 characters tests a friend name far longer than the others.
  for (const Bytes& p :
       {packet::Messenger(0, friends), packet::Messenger(1, packet::FriendName(std::string(255, 'f'))),
        packet::Messenger(4, packet::FriendName("ann")), packet::Messenger(3, {1, 2})}) {
    seeds.Add("messenger", Of(3, p, true));
    Append(all, Of(3, p, true));
  }
  seeds.Add("all", all);
}

NERIM_FUZZ_SEEDS(net_itemshop_records_fuzz) {
  ItemShopItem item;
  item.a = 1;
  // 5000000000 is above 4294967295, so the value does not fit in 32 bits and shows up any
  // narrowing.
  item.c = 5000000000;
  CalendarEvent event;
  event.id = 1;
  event.end = 5;
  event.name = "Hunt";
  const Bytes log = packet::ItemShopLogRecord(ItemShopLog{"a", "b", "c", 1, 2, 3, 4});
  // The three texts of 25, 21 and 20 characters leave no room for a NUL in their fields.
  const Bytes fullLog = packet::ItemShopLogRecord(
      ItemShopLog{std::string(25, 'a'), std::string(21, 'b'), std::string(20, 'c'), 1, 2, 3, 4});
  // A copy, so the id and end stay as above and only the texts grow.
  CalendarEvent fullEvent = event;
  fullEvent.name = std::string(25, 'n');
  fullEvent.text = std::string(25, 't');
  Bytes all;
  // The first list has an empty group at each level: 5 holds no items and 6 holds no groups. In
  // the log lists the leading 32-bit number is a count: 2 is followed by two logs, while 100 is
  // followed by none and must be caught by the length.
  for (const Bytes& p : {packet::ItemShopList(10, 1, {{3, {{4, {item, item}}, {5, {}}}}, {6, {}}}),
                         packet::ItemShop(0, Writer().U64(1).U32(1).U32(9999).bytes),
                         packet::ItemShop(0, Writer().U64(1).U32(1).U32(7).U8(1).U8(200).bytes),
                         packet::ItemShop(1, Writer().U32(2).Raw(log).Raw(log).bytes),
                         packet::ItemShop(1, Writer().U32(100).bytes),
                         packet::ItemShop(1, Writer().U32(1).Raw(fullLog).bytes),
                         packet::Calendar(1000, {{3, {fullEvent}}}),
                         packet::EventManager(1, Writer().U16(7).U8(1).U32(9).Fill(25, 'x').U32(1).bytes),
                         packet::ItemShop(3, Writer().U64(1).U8(1).Raw(log).bytes),
                         packet::ItemShop(6, packet::ItemShopItemRecord(item)),
                         packet::Calendar(1000, {{3, {event, event}}, {4, {}}}),
                         packet::EventManager(1, Writer().U16(7).U8(1).U32(9).Text("x", 25).U32(1).bytes),
                         packet::EventManager(0, Writer().U8(200).U32(1).U8(1).U8(100).bytes)}) {
    seeds.Add("record", Of(4, p, true));
    Append(all, Of(4, p, true));
  }
  seeds.Add("all", all);
}

NERIM_FUZZ_SEEDS(net_feature_records_fuzz) {
  Bytes all;
  // Sub-headers 0 to 5 share one layout, and sub & 1 makes one byte alternate between 0 and 1.
  // These six go only into the joined input.
  for (uint8_t sub = 0; sub < 6; ++sub) {
    const Bytes p = Writer().U8(215).U8(sub).U8(1).U64(5).U8(sub & 1).U8(1).U16(2).U32(3).U32(4).U32(5).bytes;
    Append(all, Of(5, p, false));
  }
  // The fourth switchbot record states a total of 251 + 0x10000, or 65787. Its low 16 bits are
  // 251, so a comparison cut to 16 bits would not notice the difference. The 51 and 50 byte bodies
  // under sub-header 1 differ by a single byte, and the voice records vary their payload between
  // 4, 2 and 3 bytes.
  const Bytes dynamic[] = {packet::Switchbot(0, Bytes(244, 0)),
                           packet::Switchbot(1, Bytes(51, 1)),
                           packet::Switchbot(1, Bytes(50, 1)),
                           packet::Switchbot(0, Bytes(244, 0), 251 + 0x10000),
                           packet::Switchbot(2, Bytes(23, 1)),
                           packet::ChestDrop(50, {{1, 2, 27, 3}, {4, 5, 28, 6}}),
                           packet::Voice(1, 0, "ann", 200, {1, 2, 3, 4}),
                           packet::Voice(4, 0, "ann", 200, {1, 2}),
                           packet::Voice(1, 0, "ann", 200, {1, 2, 3}),
                           packet::Voice(1, 1, "ann", 200, {1, 2, 3})};
  for (const Bytes& p : dynamic) {
    seeds.Add("dynamic", Of(5, p, true));
    Append(all, Of(5, p, true));
  }
  // Headers 237 and 226 each come twice: with a short text in the field, and with the field filled
  // to its 4096 or 25 bytes and no NUL, so that a reader has to stop at the width.
  const Bytes fixed[] = {
      Writer().U8(173).U8(0).Fill(169, 7).bytes,          Writer().U8(237).Text("1000", 4096).bytes,
      Writer().U8(226).Text("ann", 25).Fill(43, 1).bytes, Writer().U8(99).Fill(1604, 2).bytes,
      Writer().U8(237).Fill(4096, 'c').bytes,              Writer().U8(226).Fill(25, 'r').Fill(43, 'x').bytes,
      Writer().U8(145).U8(0).Fill(105, 3).bytes,          Writer().U8(209).U8(12).U8(1).U16(2).bytes};
  for (const Bytes& p : fixed) {
    seeds.Add("fixed", Of(5, p, false));
    Append(all, Of(5, p, false));
  }
  seeds.Add("all", all);
}
