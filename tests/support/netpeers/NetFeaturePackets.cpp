/*
 * Turns plain values into the byte records that a game server sends, and reads feature-window
 * requests back into structs. Small record builders produce the repeated elements, list builders
 * join them behind their counts, and a frame builder puts the header, any size field and the
 * sub-header in front. The functions share no state, so a test can build packets in any order or
 * pass a hand-made payload straight to a frame builder. The readers at the end work the other way:
 * they check length and header first, and hand back a default struct with valid false on a
 * mismatch.
 */
#include "NetFeaturePackets.h"

namespace nerim::test::net::packet {

namespace {

Bytes Join(uint8_t first, const Bytes& rest) {
  return Writer().U8(first).Raw(rest).bytes;
}

}  // namespace

// Only the vnum and price vary. The size is 18 bytes up to the two flag bytes, 24 for six 32-bit
// zeros, 21 for seven 3-byte pairs and 5 at the end, 68 in all.
Bytes ShopItem(uint32_t vnum, int64_t price) {
  Writer w;
  w.U32(vnum).U64(static_cast<uint64_t>(price)).U32(0).U8(1).U8(0);
  for (int i = 0; i < 6; ++i) w.U32(0);
  for (int i = 0; i < 7; ++i) w.U8(0).U16(0);
  return w.U8(0).U32(0).bytes;
}

Bytes Shop(uint8_t subheader, const Bytes& body) {
  return Dynamic16(38, Join(subheader, body));
}

Bytes ShopStart(uint32_t owner, size_t items) {
  Writer w;
  w.U32(owner);
  // Items get the vnums 1, 2, 3 and so on at a price of 100, so a test can tell a slot's position
  // from its vnum.
  for (size_t i = 0; i < items; ++i) w.Raw(ShopItem(static_cast<uint32_t>(i + 1), 100));
  return Shop(0, w.bytes);
}

// declaredTabs is written as given and is not compared with tabs, so a packet can announce more or
// fewer tabs than it carries. One tab is 32 + 1 + 40 * 68 = 2753 bytes.
Bytes ShopStartTabs(uint32_t owner, uint8_t declaredTabs, size_t tabs) {
  Writer w;
  w.U32(owner).U8(declaredTabs);
  for (size_t t = 0; t < tabs; ++t) {
    w.Text("tab" + std::to_string(t), 32).U8(static_cast<uint8_t>(t));
    for (int i = 0; i < 40; ++i) w.Raw(ShopItem(static_cast<uint32_t>(i + 1), 100));
  }
  return Shop(10, w.bytes);
}

Bytes ShopSign(uint32_t vid, const std::string& sign) {
  return Writer().U8(39).U32(vid).Text(sign, 33).bytes;
}

Bytes SafeboxSize(uint8_t header, uint8_t rows) {
  return Writer().U8(header).U8(rows).bytes;
}

Bytes SafeboxDel(uint8_t header, uint8_t slot) {
  return Writer().U8(header).U8(slot).bytes;
}

Bytes SafeboxMoney(uint32_t money) {
  return Writer().U8(84).U32(money).bytes;
}

Bytes Exchange(uint8_t subheader, uint8_t isMe, uint64_t arg1, uint16_t slot, uint16_t inventoryCell) {
  Writer w;
  w.U8(42).U8(subheader).U8(isMe).U64(arg1).U8(1).U16(slot).U32(1).U8(1).U16(inventoryCell);
  // The fields so far take 21 bytes; 24 + 21 zeros, the same room as the six values and seven
  // pairs in ShopItem, bring the packet to 66.
  return w.Fill(24 + 21, 0).bytes;
}

Bytes QuestInfo(uint16_t index, uint8_t flags, const Bytes& fields) {
  Writer w;
  w.U16(index).U8(flags).Raw(fields);
  return Dynamic16(81, w.bytes);
}

Bytes Script(uint8_t skin, const std::string& text) {
  Writer w;
  w.U8(skin).U16(0).Text(text, text.size());
  return Dynamic16(45, w.bytes);
}

Bytes QuestConfirm(const std::string& question, uint32_t timeout, uint32_t pid) {
  return Writer().U8(46).Text(question, 65).U32(timeout).U32(pid).bytes;
}

Bytes Guild(uint8_t subheader, const Bytes& payload) {
  return Dynamic16(75, Join(subheader, payload));
}

Bytes GuildMember(uint32_t pid, uint8_t grade, const std::string& name) {
  Writer w;
  // The last byte tells whether a name field follows. An element is therefore 13 bytes without a
  // name and 38 with one, and a reader must check this byte to find the next element.
  w.U32(pid).U8(grade).U8(0).U8(1).U8(2).U32(3).U8(name.empty() ? 0 : 1);
  if (!name.empty()) w.Text(name, 25);
  return w.bytes;
}

Bytes Messenger(uint8_t subheader, const Bytes& payload) {
  return Dynamic16(74, Join(subheader, payload));
}

Bytes FriendName(const std::string& name) {
  // The length is a single byte, so names must stay within 255 bytes for it to match the text.
  return Writer().U8(static_cast<uint8_t>(name.size())).Text(name, name.size()).bytes;
}

Bytes ItemShopItemRecord(const ItemShopItem& item) {
  Writer w;
  w.U32(item.a).U32(item.b).U64(static_cast<uint64_t>(item.c)).U32(item.d).U8(item.e).U32(item.f).U32(item.g);
  // The eight 0xEE bytes have no field in ItemShopItem; they hold the place between h and i, and
  // the later offsets depend on them.
  w.U64(static_cast<uint64_t>(item.h)).Fill(8, 0xEE).U32(item.i);
  for (int32_t socket : item.sockets) w.U32(static_cast<uint32_t>(socket));
  for (int n = 0; n < 7; ++n)
    w.U8(item.attributeTypes[n]).U16(static_cast<uint16_t>(item.attributeValues[n]));
  return w.bytes;
}

Bytes ItemShopLogRecord(const ItemShopLog& log) {
  Writer w;
  // These four bytes come from no field of ItemShopLog, but they count towards the record's 90.
  w.U32(0xDDDDDDDD)
      .Text(log.text1, 25)
      .Text(log.text2, 21)
      .U32(log.j)
      .Text(log.text3, 20)
      .U32(log.k)
      .U32(log.l);
  return w.U64(static_cast<uint64_t>(log.m)).bytes;
}

Bytes ItemShop(uint8_t subheader, const Bytes& payload) {
  return Writer()
      .U8(93)
      .U16(static_cast<uint16_t>(6 + payload.size()))
      .U16(0)
      .U8(subheader)
      .Raw(payload)
      .bytes;
}

Bytes ItemShopList(int64_t coins, uint32_t clearValue, const std::vector<ItemShopCategory>& categories) {
  Writer w;
  // The category count is 32 bits wide, while the sub-category and item counts below are single
  // bytes, so those lists must stay within 255 entries.
  w.U64(static_cast<uint64_t>(coins)).U32(clearValue).U32(static_cast<uint32_t>(categories.size()));
  for (const ItemShopCategory& category : categories) {
    w.U8(category.id).U8(static_cast<uint8_t>(category.subCategories.size()));
    for (const ItemShopSubCategory& sub : category.subCategories) {
      w.U8(sub.id).U8(static_cast<uint8_t>(sub.items.size()));
      for (const ItemShopItem& item : sub.items) w.Raw(ItemShopItemRecord(item));
    }
  }
  return ItemShop(0, w.bytes);
}

Bytes CalendarEventRecord(const CalendarEvent& event) {
  Writer w;
  w.U16(event.id).U8(event.kind).U32(event.start).U32(event.end).U8(event.value1).U8(event.value2);
  for (uint32_t value : event.values) w.U32(value);
  // The 0xEE byte is filler with no field in CalendarEvent. With it the record is 31 bytes before
  // the two 25-byte texts, 81 in all.
  return w.U8(event.value3).U8(0xEE).Text(event.name, 25).Text(event.text, 25).bytes;
}

Bytes EventManager(uint8_t subheader, const Bytes& payload) {
  return Writer()
      .U8(146)
      .U16(static_cast<uint16_t>(6 + payload.size()))
      .U16(0)
      .U8(subheader)
      .Raw(payload)
      .bytes;
}

Bytes Calendar(uint32_t now, const std::vector<CalendarDay>& days) {
  Writer w;
  w.U8(static_cast<uint8_t>(days.size())).U32(now);
  for (const CalendarDay& day : days) {
    w.U8(day.day).U8(static_cast<uint8_t>(day.events.size()));
    for (const CalendarEvent& event : day.events) w.Raw(CalendarEventRecord(event));
  }
  return EventManager(0, w.bytes);
}

Bytes Switchbot(uint8_t subheader, const Bytes& payload, int64_t total) {
  // A negative total asks for the real size, 7 bytes of head plus the payload. The parameter is 64
  // bits wide so that every 32-bit size, even 0xFFFFFFFF, can still be given as a false one.
  const uint32_t size = total < 0 ? static_cast<uint32_t>(7 + payload.size()) : static_cast<uint32_t>(total);
  return Writer().U8(171).U32(size).U8(subheader).U8(0).Raw(payload).bytes;
}

Bytes SwitchbotTableRecord(const SwitchbotTable& table) {
  Writer w;
  w.U32(table.id);
  for (uint8_t active : table.active) w.U8(active);
  for (uint8_t finished : table.finished) w.U8(finished);
  for (uint32_t item : table.items) w.U32(item);
  // Slot is the outermost index and attribute the innermost: 5 * 2 * 7 entries of 3 bytes are 210,
  // after 34 bytes of id, flags and items.
  for (const auto& slot : table.alternatives)
    for (const auto& alternative : slot)
      for (const auto& [type, value] : alternative) w.U8(type).U16(static_cast<uint16_t>(value));
  return w.bytes;
}

Bytes SwitchbotAttribute(uint8_t mapIndex, uint8_t set, uint32_t type, int32_t maxValue) {
  return Writer().U8(mapIndex).U8(set).U32(type).U32(static_cast<uint32_t>(maxValue)).bytes;
}

Bytes Acce(uint8_t subheader, uint8_t window, int64_t price, uint8_t slot, uint8_t windowType, uint16_t cell,
           uint32_t result, uint32_t value1, uint32_t value2) {
  return Writer()
      .U8(215)
      .U8(subheader)
      .U8(window)
      .U64(static_cast<uint64_t>(price))
      .U8(slot)
      .U8(windowType)
      .U16(cell)
      .U32(result)
      .U32(value1)
      .U32(value2)
      .bytes;
}

Bytes CubeRecipeRecord(const CubeRecipe& recipe) {
  Writer w;
  w.U32(recipe.reserved[0])
      .U32(recipe.reserved[1])
      .U32(recipe.value1)
      .U32(static_cast<uint32_t>(recipe.value2));
  w.U8(recipe.value3);
  for (const auto& [first, second] : recipe.pairs) w.U32(first).U32(static_cast<uint32_t>(second));
  w.U64(static_cast<uint64_t>(recipe.price))
      .U32(static_cast<uint32_t>(recipe.value15))
      .Text(recipe.text, 100);
  return w.bytes;
}

Bytes CubeRenewal(uint8_t subheader, const CubeRecipe& recipe) {
  return Writer().U8(173).U8(subheader).Raw(CubeRecipeRecord(recipe)).bytes;
}

Bytes ChestDrop(uint32_t chest, const std::vector<std::vector<uint32_t>>& entries) {
  Writer w;
  w.U32(chest);
  // Each entry must hold at least four values, as they are indexed without a check. The third is
  // written as 32 bits and the others as one byte, so an entry takes 7 bytes.
  for (const std::vector<uint32_t>& e : entries)
    w.U8(static_cast<uint8_t>(e[0])).U8(static_cast<uint8_t>(e[1])).U32(e[2]).U8(static_cast<uint8_t>(e[3]));
  return Dynamic16(219, w.bytes);
}

Bytes Voice(uint8_t type, uint8_t encoded, const std::string& name, uint32_t vid, const Bytes& data,
            int dataLength, int total, uint16_t distance) {
  // Length and total are overridden separately. With 10 bytes of data and both left at -1 they are
  // 10 and 48; passing only dataLength = 20 gives 20 and 48 while the data stays 10 bytes.
  const uint16_t length =
      dataLength < 0 ? static_cast<uint16_t>(data.size()) : static_cast<uint16_t>(dataLength);
  const uint16_t size = total < 0 ? static_cast<uint16_t>(38 + data.size()) : static_cast<uint16_t>(total);
  Writer w;
  w.U8(182).U16(size).U16(length).U16(distance).U8(type).U8(encoded).Text(name, 25).U32(vid).Raw(data);
  return w.bytes;
}

}  // namespace nerim::test::net::packet

namespace nerim::test::net {

namespace {

// Low byte first; the caller must have checked that offset + 1 is inside the buffer.
uint16_t ReadU16At(const Bytes& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

int64_t ReadI64At(const Bytes& bytes, size_t offset) {
  uint64_t value = 0;
  // Each byte is widened to 64 bits before the shift, because shifting a promoted int by 32 or
  // more would be undefined.
  for (size_t i = 0; i < 8; ++i) value |= uint64_t{bytes[offset + i]} << (8 * i);
  return static_cast<int64_t>(value);
}

}  // namespace

AcceRequest ReadAcceRequest(const Bytes& bytes) {
  AcceRequest request;
  // The exact length check comes first and makes all the fixed offsets below valid; the last value
  // starts at 23 and ends with byte 26.
  if (bytes.size() != 27 || bytes[0] != 211) return request;
  request.valid = true;
  request.subheader = bytes[1];
  request.window = bytes[2];
  request.price = ReadI64At(bytes, 3);
  request.slot = bytes[11];
  request.windowType = bytes[12];
  request.cell = ReadU16At(bytes, 13);
  for (size_t i = 0; i < 3; ++i) request.values[i] = ReadU32(bytes, 15 + 4 * i);
  return request;
}

CubeRequest ReadCubeRequest(const Bytes& bytes) {
  CubeRequest request;
  if (bytes.size() != 14 || bytes[0] != 172) return request;
  request.valid = true;
  request.subheader = bytes[1];
  for (size_t i = 0; i < 3; ++i) request.values[i] = static_cast<int32_t>(ReadU32(bytes, 2 + 4 * i));
  return request;
}

// Sizes include the header byte: 26 is 1 + 25 for a name, 5 is 1 + 4, 9 is 1 + 8, and 6 is 1 + 1 +
// 4.
size_t LeagueRequestSize(uint8_t header) {
  switch (header) {
    case 150:
    case 152:
      return 26;
    case 151:
      return 5;
    case 153:
      return 9;
    case 154:
      return 6;
    default:
      return 0;
  }
}

LeagueRequest ReadLeagueRequest(const Bytes& bytes) {
  LeagueRequest request;
  // The empty test must precede bytes[0]. An unknown header has size 0, which no non-empty request
  // can equal, so it is refused here too.
  if (bytes.empty() || bytes.size() != LeagueRequestSize(bytes[0])) return request;
  request.valid = true;
  request.header = bytes[0];
  switch (request.header) {
    case 150:
    case 152: {
      size_t length = 0;
      while (length < 25 && bytes[1 + length] != 0) ++length;
      request.name.assign(bytes.begin() + 1, bytes.begin() + 1 + static_cast<long>(length));
      // Looks only at the last byte of the field. A name with an early NUL but a non-zero 25th
      // byte is cut at the NUL and still reported as not terminated.
      request.nameTerminated = bytes[25] == 0;
      break;
    }
    case 151:
      request.value = ReadU32(bytes, 1);
      break;
    case 153:
      request.id = ReadI64At(bytes, 1);
      break;
    case 154:
      request.subheader = bytes[1];
      request.value = ReadU32(bytes, 2);
      break;
  }
  return request;
}

SwitchbotRequest ReadSwitchbotRequest(const Bytes& bytes) {
  SwitchbotRequest request;
  if (bytes.size() < 7 || bytes[0] != 171) return request;
  request.size = ReadU32(bytes, 1);
  // The size field must match the real length, and what follows the 7-byte head must be whole
  // 3-byte attributes: two alternatives of seven make 7 + 42 = 49 bytes. On failure the size that
  // was read stays in the result, though valid is false.
  if (request.size != bytes.size() || (bytes.size() - 7) % 3 != 0) return request;
  request.valid = true;
  request.subheader = bytes[5];
  request.slot = bytes[6];
  for (size_t at = 7; at < bytes.size(); at += 3)
    request.attributes.push_back({bytes[at], static_cast<int16_t>(ReadU16At(bytes, at + 1))});
  return request;
}

}  // namespace nerim::test::net
