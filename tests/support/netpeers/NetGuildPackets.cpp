/*
 * Lays out one full trade record and the bare payloads of guild records. The guild builders write
 * no header or length, so their result has to be wrapped before it is a record. Lists differ in
 * how they end: some start with a count byte, others run to the end of the payload.
 */
#include "NetGuildPackets.h"

namespace nerim::test::net::packet {

Bytes ExchangeItem(uint8_t isMe, const TradeItem& item) {
  Writer w;
  // The vnum is widened to 64 bits and the count to 32, wider than TradeItem holds them.
  w.U8(42).U8(1).U8(isMe).U64(item.vnum).U8(1).U16(item.slot).U32(item.count).U8(1).U16(item.inventoryCell);
  for (int32_t socket : item.sockets) w.U32(static_cast<uint32_t>(socket));
  for (int i = 0; i < 7; ++i)
    w.U8(item.attributeTypes[i]).U16(static_cast<uint16_t>(item.attributeValues[i]));
  return w.bytes;
}

Bytes GuildMembers(const std::vector<GuildMemberRecord>& members) {
  Writer w;
  for (const GuildMemberRecord& m : members) {
    // The last byte tells whether a name follows, so an element takes 13 bytes without one and 38
    // with one. With no count in front, a reader must follow this flag to find the next element.
    w.U32(m.pid).U8(m.grade).U8(m.general).U8(m.job).U8(m.level).U32(m.offer).U8(m.name.empty() ? 0 : 1);
    if (!m.name.empty()) w.Text(m.name, 25);
  }
  return w.bytes;
}

Bytes GuildGrades(const std::vector<GuildGradeRecord>& grades) {
  Writer w;
  // The count is one byte: 256 entries would be announced as 0.
  w.U8(static_cast<uint8_t>(grades.size()));
  for (const GuildGradeRecord& g : grades) w.U8(g.grade).Text(g.name, 9).U8(g.authority);
  return w.bytes;
}

Bytes GuildPid(uint32_t pid) {
  return Writer().U32(pid).bytes;
}

Bytes GuildInfo(const GuildInfoRecord& info) {
  Writer w;
  w.U16(info.memberCount).U16(info.maxMemberCount).U32(info.guildId).U32(info.masterPid).U32(info.experience);
  // The 0xEE fills byte 30, between name and money, and comes from no field of the record.
  w.U8(info.level).Text(info.name, 13).U8(0xEE).U32(info.money).U8(info.hasLand);
  return w.bytes;
}

Bytes GuildComments(const std::vector<GuildCommentRecord>& comments) {
  Writer w;
  w.U8(static_cast<uint8_t>(comments.size()));
  for (const GuildCommentRecord& c : comments) w.U32(c.id).Text(c.writer, 25).Text(c.text, 51);
  return w.bytes;
}

Bytes GuildExperience(uint8_t level, uint32_t experience) {
  return Writer().U8(level).U32(experience).bytes;
}

Bytes GuildSkills(uint8_t points, const std::vector<uint8_t>& levels, uint16_t power, uint16_t maxPower) {
  Writer w;
  w.U8(points);
  // Twelve levels go out whatever the vector holds: {3, 1} is followed by ten zeros, and a
  // thirteenth level is dropped.
  for (size_t i = 0; i < 12; ++i) w.U8(i < levels.size() ? levels[i] : 0);
  return w.U16(power).U16(maxPower).bytes;
}

Bytes GuildWar(uint32_t guildA, uint32_t guildB, uint8_t type, uint8_t state) {
  return Writer().U32(guildA).U32(guildB).U8(type).U8(state).U32(0).U32(0).bytes;
}

Bytes GuildNames(const std::vector<GuildNameRecord>& names) {
  Writer w;
  for (const GuildNameRecord& n : names) w.U32(n.guildId).Text(n.name, 13);
  return w.bytes;
}

Bytes GuildMoney(uint32_t money) {
  return Writer().U32(money).bytes;
}

}  // namespace nerim::test::net::packet
