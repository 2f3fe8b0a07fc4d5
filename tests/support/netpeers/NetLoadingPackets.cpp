/*
 * Builds the records around entering a map and reads one client request back. Most builders write
 * a fixed layout straight into a Writer; the land and mark lists collect a payload first and pass
 * it with their header to Dynamic16. The mark lists come in two overloads: one takes real entries
 * and counts them, the other takes the count apart from the number of marks written. ReadEnterGame
 * goes the other way and reports a malformed request through its valid flag.
 */
#include "NetLoadingPackets.h"

#include <cstring>

namespace nerim::test::net {

namespace packet {

// One function serves the four forms, and the header picks the optional fields: music for 137 and
// 138, volume for 138, empire for all but 15. The header is not checked, so any other value gets
// the layout of 113.
Bytes MainCharacter(uint8_t header, const MainCharacterRecord& r) {
  Writer w;
  w.U8(header).U32(r.vid).U32(r.race).Text(r.name, 25);
  if (header == 137 || header == 138) w.Text(r.music, 25);
  if (header == 138) {
    uint32_t bits;
    std::memcpy(&bits, &r.volume, sizeof(bits));
    w.U32(bits);
  }
  w.U32(static_cast<uint32_t>(r.x)).U32(static_cast<uint32_t>(r.y)).Fill(4, 0xEE);
  if (header != 15) w.U8(r.empire);
  w.U8(r.skillGroup);
  return w.bytes;
}

Bytes PlayerPoints(const std::map<int, int64_t>& points) {
  Writer w;
  w.U8(16);
  // A value's place in the record is its type, so types missing from the map must still be
  // written: type 5 starts at byte 1 + 8 * 5 = 41. Keys outside 0 to 254 are left out.
  for (int type = 0; type < 255; ++type) {
    const auto it = points.find(type);
    const uint64_t value = it == points.end() ? 0 : static_cast<uint64_t>(it->second);
    w.U32(static_cast<uint32_t>(value)).U32(static_cast<uint32_t>(value >> 32));
  }
  return w.bytes;
}

Bytes Warp(int32_t x, int32_t y, uint32_t addr, uint16_t port) {
  Writer w;
  w.U8(65).U32(static_cast<uint32_t>(x)).U32(static_cast<uint32_t>(y)).U32(addr).U16(port);
  return w.bytes;
}

Bytes Land(const std::vector<LandArea>& areas, size_t extra) {
  Writer w;
  for (const LandArea& a : areas) {
    w.U32(a.id).U32(static_cast<uint32_t>(a.x)).U32(static_cast<uint32_t>(a.y));
    w.U32(static_cast<uint32_t>(a.width)).U32(static_cast<uint32_t>(a.height)).U32(a.guildId);
  }
  w.Fill(extra, 0x5A);
  return Dynamic16(130, w.bytes);
}

namespace {

// The count is written as given and need not match marks: count 3 with two marks of 34 bytes gives
// a payload of 2 + 68 = 70. Here size includes the type byte, so it must be at least 1. Types run
// 1, 2, 3 and wrap to 0 at the 256th mark.
Bytes Marks(uint8_t header, uint16_t count, size_t marks, size_t size) {
  Writer w;
  w.U16(count);
  for (size_t i = 0; i < marks; ++i) w.U8(static_cast<uint8_t>(i + 1)).Fill(size - 1, 0);
  return Dynamic16(header, w.bytes);
}

}  // namespace

Bytes NpcMarks(uint16_t count, size_t marks) {
  return Marks(115, count, marks, 34);
}

Bytes BossMarks(uint16_t count, size_t marks) {
  return Marks(116, count, marks, 17);
}

Bytes NpcMarks(const std::vector<NpcMark>& marks) {
  Writer w;
  w.U16(static_cast<uint16_t>(marks.size()));
  for (const NpcMark& m : marks) {
    w.U8(m.type);
    // A name of 25 bytes or more fills the field without a terminator.
    const std::string name = m.name.substr(0, 25);
    w.Raw(Bytes(name.begin(), name.end())).Fill(25 - name.size(), 0);
    w.U32(static_cast<uint32_t>(m.x)).U32(static_cast<uint32_t>(m.y));
  }
  return Dynamic16(115, w.bytes);
}

Bytes BossMarks(const std::vector<BossMark>& marks) {
  Writer w;
  w.U16(static_cast<uint16_t>(marks.size()));
  for (const BossMark& m : marks)
    w.U8(m.type).U32(m.race).U32(static_cast<uint32_t>(m.x)).U32(static_cast<uint32_t>(m.y)).U32(m.value);
  return Dynamic16(116, w.bytes);
}

namespace {

Bytes Observer(uint8_t header, uint32_t vid, uint16_t x, uint16_t y) {
  Writer w;
  w.U8(header).U32(vid).U16(x).U16(y);
  return w.bytes;
}

}  // namespace

Bytes ObserverAdd(uint32_t vid, uint16_t x, uint16_t y) {
  return Observer(96, vid, x, y);
}

Bytes ObserverMove(uint32_t vid, uint16_t x, uint16_t y) {
  return Observer(98, vid, x, y);
}

// Sends a zero position so that the record keeps the 9 bytes of the other two.
Bytes ObserverRemove(uint32_t vid) {
  return Observer(97, vid, 0, 0);
}

Bytes TargetCreate(uint32_t id, const std::string& name, uint32_t vid, uint8_t kind) {
  Writer w;
  w.U8(125).U32(id).Text(name, 33).U32(vid).U8(kind);
  return w.bytes;
}

Bytes TargetUpdate(uint32_t id, int32_t x, int32_t y) {
  Writer w;
  w.U8(123).U32(id).U32(static_cast<uint32_t>(x)).U32(static_cast<uint32_t>(y));
  return w.bytes;
}

Bytes TargetDelete(uint32_t id) {
  Writer w;
  w.U8(124).U32(id);
  return w.bytes;
}

}  // namespace packet

EnterGameRequest ReadEnterGame(const Bytes& bytes) {
  EnterGameRequest request;
  // The size is tested first, which keeps the reads of bytes 0 and 66 in range.
  if (bytes.size() != 67 || bytes[0] != 158 || bytes[66] != 10) return request;
  size_t length = 0;
  while (length < 65 && bytes[1 + length] != 0) ++length;
  // A field without a NUL is refused, so an identifier has at most 64 characters. An empty one
  // passes.
  if (length == 65) return request;
  // Behind the first NUL only zeros may follow: for "abc" bytes 4 to 65 are checked.
  for (size_t i = length; i < 65; ++i) {
    if (bytes[1 + i] != 0) return request;
  }
  request.machineId.assign(reinterpret_cast<const char*>(&bytes[1]), length);
  request.valid = true;
  return request;
}

}  // namespace nerim::test::net
