/*
 * Builders fill a Writer field by field and return its bytes as one record. The order and width of
 * the calls are the layout, so a change to one moves whatever follows. Helpers append the runs
 * that several records share to the caller's Writer and hand it back, so the chain goes on behind
 * them. Records of variable length either reserve two bytes that WithTotal16 fills at the end or
 * give their payload to Dynamic16.
 */
#include "NetGamePackets.h"

#include <cstring>

namespace nerim::test::net::packet {

namespace {

// Copies the bit pattern, since reading the float through a cast pointer would break the aliasing
// rules. Nothing is rounded: with IEEE 754 floats 1.0f gives 0x3F800000, not 1.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

Writer& Parts(Writer& w, const ActorRecord& actor) {
  for (uint32_t part : actor.parts) w.U32(part);
  return w;
}

// The cast keeps the bits of a negative value: -1 goes out as 0xFFFFFFFF.
Writer& Battle(Writer& w, const ActorRecord& actor) {
  for (int32_t value : actor.battleInfo) w.U32(static_cast<uint32_t>(value));
  return w;
}

// Ends the three item records with the same 45 bytes: six sockets of 4, then seven pairs of a type
// byte and a 16-bit value. Types and values alternate, they are not two runs.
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

// Of the four actor records only this one carries the level and the country flag.
Bytes CharacterAdditionalInfo(const ActorRecord& a) {
  Writer w;
  w.U8(136).U32(a.vid).Text(a.name, 25);
  Parts(w, a).U8(a.empire).U32(a.guildId).U32(a.level).U32(static_cast<uint32_t>(a.alignment));
  Battle(w, a).U8(a.pkMode).U32(a.mount).U32(a.arrow).Text(a.countryFlag, 3);
  return w.bytes;
}

// Joins the fields of CharacterAdd and CharacterAdditionalInfo in one record, without the level
// and the country flag.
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

// An element takes 12 bytes, so one element with extra 5 gives a 17-byte payload ending in five
// 0xEE. Keep extra below 12, or the filler amounts to a whole element.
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

// Carries no vnum, unlike the two set records: window and cell alone tell which item changes.
Bytes ItemUpdate(const ItemRecord& item) {
  Writer w;
  w.U8(25).U8(item.window).U16(item.cell).U8(item.count);
  return Sockets(w, item).bytes;
}

Bytes QuickSlotAdd(uint8_t slot, uint8_t type, uint8_t position) {
  Writer w;
  w.U8(28).U8(slot).U8(type).U8(position);
  return w.bytes;
}

namespace {

// Sends the low 32 bits first, then the high ones. -2 gives 0xFFFFFFFE, then 0xFFFFFFFF.
Writer& I64(Writer& w, int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  return w.U32(static_cast<uint32_t>(u)).U32(static_cast<uint32_t>(u >> 32));
}

// Writes the finished size, head included, over bytes 1 and 2, low byte first. The caller must
// have put U16(0) right behind the header byte, or real fields are overwritten, and must append
// nothing afterwards, or the total is too small. 300 bytes (0x012C) give 0x2C, 0x01; a size above
// 65535 keeps only its low 16 bits.
Bytes WithTotal16(Writer w) {
  const uint16_t total = static_cast<uint16_t>(w.bytes.size());
  w.bytes[1] = static_cast<uint8_t>(total);
  w.bytes[2] = static_cast<uint8_t>(total >> 8);
  return w.bytes;
}

Bytes Chars(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace

Bytes Chat(uint8_t type, uint32_t vid, const std::string& text, uint8_t empire, uint8_t localeFlag,
           const std::string& countryFlag) {
  Writer w;
  // The head is 1+2+1+4+1+1+3 = 13 bytes, so the text "hello" makes a total of 18.
  w.U8(4).U16(0).U8(type).U32(vid).U8(empire).U8(localeFlag).Text(countryFlag, 3).Raw(Chars(text));
  return WithTotal16(w);
}

Bytes Whisper(uint8_t type, const std::string& sender, const std::string& text, uint8_t empire,
              uint8_t localeFlag, const std::string& countryFlag) {
  Writer w;
  // The locale flag goes before the empire here, the reverse of Chat.
  w.U8(34).U16(0).U8(type).Text(sender, 25).U8(localeFlag).U8(empire).Text(countryFlag, 3).Raw(Chars(text));
  return WithTotal16(w);
}

Bytes Dead(uint32_t vid) {
  return Writer().U8(14).U32(vid).bytes;
}

Bytes PointChange(uint32_t vid, uint8_t type, int64_t amount, int64_t value) {
  Writer w;
  // The three zeros put the vid at byte 4.
  w.U8(17).Fill(3, 0).U32(vid).U8(type);
  I64(w, amount);
  I64(w, value);
  return w.bytes;
}

Bytes PVP(uint32_t a, uint32_t b, uint8_t mode) {
  return Writer().U8(41).U32(a).U32(b).U8(mode).bytes;
}

// The extra zeros count in the total, as WithTotal16 runs after the Fill: two vids and extra 3
// give 3 + 8 + 3 = 14.
Bytes DuelStart(const std::vector<uint32_t>& vids, size_t extra) {
  Writer w;
  w.U8(40).U16(0);
  for (uint32_t vid : vids) w.U32(vid);
  w.Fill(extra, 0);
  return WithTotal16(w);
}

Bytes Target(uint32_t vid, uint8_t alliance, int64_t alliance1, int64_t alliance2, uint8_t hpPercent,
             uint32_t hp1, uint32_t hp2) {
  Writer w;
  w.U8(63).U32(vid).U8(alliance);
  I64(w, alliance1);
  I64(w, alliance2);
  w.U8(hpPercent).U32(hp1).U32(hp2);
  return w.bytes;
}

Bytes DamageInfo(uint32_t vid, uint8_t flags, int32_t damage) {
  return Writer().U8(135).U32(vid).U8(flags).U32(static_cast<uint32_t>(damage)).bytes;
}

Bytes CreateFly(uint8_t index, uint32_t shooter, uint32_t target) {
  return Writer().U8(70).U8(index).U32(shooter).U32(target).bytes;
}

Bytes FlyTargeting(uint8_t header, uint32_t shooter, uint32_t target, int32_t x, int32_t y) {
  return Writer()
      .U8(header)
      .U32(shooter)
      .U32(target)
      .U32(static_cast<uint32_t>(x))
      .U32(static_cast<uint32_t>(y))
      .bytes;
}

Bytes AffectAdd(uint32_t type, uint8_t point, int32_t value, uint32_t flag, int32_t duration,
                int32_t further) {
  return Writer()
      .U8(126)
      .U32(type)
      .U8(point)
      .U32(static_cast<uint32_t>(value))
      .U32(flag)
      .U32(static_cast<uint32_t>(duration))
      .U32(static_cast<uint32_t>(further))
      .bytes;
}

Bytes AffectRemove(uint32_t type, uint8_t point) {
  return Writer().U8(127).U32(type).U8(point).bytes;
}

Bytes Stun(uint32_t vid) {
  return Writer().U8(13).U32(vid).bytes;
}

Bytes Motion(uint32_t vid, uint32_t victim, uint16_t motion) {
  return Writer().U8(36).U32(vid).U32(victim).U16(motion).bytes;
}

Bytes WalkMode(uint32_t vid, uint8_t mode) {
  return Writer().U8(111).U32(vid).U8(mode).bytes;
}

Bytes Fishing(uint8_t subheader, uint32_t info, uint8_t direction) {
  return Writer().U8(89).U8(subheader).U32(info).U8(direction).bytes;
}

Bytes DigMotion(uint32_t digger, uint32_t target, uint8_t count) {
  return Writer().U8(134).U32(digger).U32(target).U8(count).bytes;
}

// The head takes 12 bytes, five of them zeros behind the race, and each drop adds 5: two drops and
// extra 3 give a total of 25.
Bytes TargetInfo(uint32_t race, const std::vector<std::pair<uint32_t, uint8_t>>& drops, size_t extra) {
  Writer w;
  w.U8(140).U16(0).U32(race).Fill(5, 0);
  for (const auto& [vnum, count] : drops) w.U32(vnum).U8(count);
  w.Fill(extra, 0);
  return WithTotal16(w);
}

// The position goes out before id and vnum, unlike the order of the parameters.
Bytes GroundAdd(uint32_t id, uint32_t vnum, int32_t x, int32_t y, int32_t z) {
  return Writer()
      .U8(26)
      .U32(static_cast<uint32_t>(x))
      .U32(static_cast<uint32_t>(y))
      .U32(static_cast<uint32_t>(z))
      .U32(id)
      .U32(vnum)
      .bytes;
}

Bytes GroundDel(uint32_t id) {
  return Writer().U8(27).U32(id).bytes;
}

Bytes ItemOwnership(uint32_t id, const std::string& owner) {
  return Writer().U8(31).U32(id).Text(owner, 25).bytes;
}

Bytes Looting(uint8_t type, uint32_t id) {
  return Writer().U8(240).U8(type).U32(id).bytes;
}

Bytes SpecialEffect(uint8_t kind, uint32_t vid) {
  return Writer().U8(114).U8(kind).U32(vid).bytes;
}

Bytes SpecificEffect(uint32_t vid, const std::string& file) {
  return Writer().U8(208).U32(vid).Text(file, 128).bytes;
}

}  // namespace nerim::test::net::packet
