#include "NetGamePackets.h"

#include <cstring>

namespace nerim::test::net::packet {

namespace {

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

Writer& Parts(Writer& w, const ActorRecord& actor) {
  for (uint32_t part : actor.parts) w.U32(part);
  return w;
}

Writer& Battle(Writer& w, const ActorRecord& actor) {
  for (int32_t value : actor.battleInfo) w.U32(static_cast<uint32_t>(value));
  return w;
}

Writer& Sockets(Writer& w, const ItemRecord& item) {
  for (int32_t socket : item.sockets) w.U32(static_cast<uint32_t>(socket));
  for (int i = 0; i < 7; ++i) w.U8(item.attributeTypes[i]).U16(static_cast<uint16_t>(item.attributeValues[i]));
  return w;
}

}  // namespace

Bytes CharacterAdd(const ActorRecord& a) {
  Writer w;
  w.U8(1).U32(a.vid).U32(FloatBits(a.rotation)).U32(a.x).U32(a.y).U32(a.z).U8(a.type).U32(a.race);
  w.U8(a.movingSpeed).U8(a.attackSpeed).U8(a.stateFlags).U32(a.affectLow).U32(a.affectHigh);
  return w.bytes;
}

Bytes CharacterAdditionalInfo(const ActorRecord& a) {
  Writer w;
  w.U8(136).U32(a.vid).Text(a.name, 25);
  Parts(w, a).U8(a.empire).U32(a.guildId).U32(a.level).U32(static_cast<uint32_t>(a.alignment));
  Battle(w, a).U8(a.pkMode).U32(a.mount).U32(a.arrow).Text(a.countryFlag, 3);
  return w.bytes;
}

Bytes CharacterAdd2(const ActorRecord& a) {
  Writer w;
  w.U8(120).U32(a.vid).Text(a.name, 25).U32(FloatBits(a.rotation)).U32(a.x).U32(a.y).U32(a.z).U8(a.type);
  w.U32(a.race);
  Parts(w, a).U8(a.movingSpeed).U8(a.attackSpeed).U8(a.stateFlags).U32(a.affectLow).U32(a.affectHigh);
  w.U8(a.empire).U32(a.guildId).U32(static_cast<uint32_t>(a.alignment));
  Battle(w, a).U8(a.pkMode).U32(a.mount).U32(a.arrow);
  return w.bytes;
}

Bytes CharacterUpdate(const ActorRecord& a) {
  Writer w;
  w.U8(19).U32(a.vid);
  Parts(w, a).U8(a.movingSpeed).U8(a.attackSpeed).U8(a.stateFlags).U32(a.affectLow).U32(a.affectHigh);
  w.U32(a.guildId).U32(static_cast<uint32_t>(a.alignment));
  Battle(w, a).U8(a.pkMode).U32(a.mount).U32(a.arrow);
  return w.bytes;
}

Bytes CharacterDelete(uint32_t vid) {
  return Writer().U8(2).U32(vid).bytes;
}

Bytes CharacterMove(uint8_t func, uint8_t arg, uint8_t rotation, uint32_t vid, int32_t x, int32_t y, uint32_t time,
                    uint32_t duration) {
  return Writer().U8(3).U8(func).U8(arg).U8(rotation).U32(vid).U32(x).U32(y).U32(time).U32(duration).bytes;
}

Bytes Ownership(uint32_t owner, uint32_t owned) {
  return Writer().U8(62).U32(owner).U32(owned).bytes;
}

Bytes SyncPosition(const std::vector<std::array<int32_t, 3>>& elements, size_t extra) {
  Writer payload;
  for (const auto& e : elements) payload.U32(e[0]).U32(e[1]).U32(e[2]);
  payload.Fill(extra, 0xEE);
  return Dynamic16(5, payload.bytes);
}

Bytes BuffNPCUseSkill(uint32_t skill, uint32_t vid, uint32_t level) {
  return Writer().U8(165).U32(skill).U32(vid).U32(level).bytes;
}

Bytes ItemSet(const ItemRecord& item) {
  Writer w;
  w.U8(20).U8(item.window).U16(item.cell).U32(item.vnum).U8(item.count);
  return Sockets(w, item).bytes;
}

Bytes ItemSet2(const ItemRecord& item, uint8_t header) {
  Writer w;
  w.U8(header).U8(item.window).U16(item.cell).U32(item.vnum).U8(item.count).U32(item.flags).U32(item.antiFlags);
  w.U8(item.highlight);
  return Sockets(w, item).bytes;
}

Bytes ItemUpdate(const ItemRecord& item) {
  Writer w;
  w.U8(25).U8(item.window).U16(item.cell).U8(item.count);
  return Sockets(w, item).bytes;
}

}  // namespace nerim::test::net::packet
