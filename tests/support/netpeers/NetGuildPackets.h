// The game server's trade items and guild records with every field set, built byte by byte from
// their layouts like the others of NetPackets.h (packet::Exchange and packet::Guild make the heads).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NetFeaturePackets.h"

namespace nerim::test::net {

// An item put into the trade window.
struct TradeItem {
  uint32_t vnum = 0;
  uint8_t count = 1;
  uint16_t slot = 0;           // the trade window's cell
  uint16_t inventoryCell = 0;  // where it came from
  int32_t sockets[6] = {0, 0, 0, 0, 0, 0};
  uint8_t attributeTypes[7] = {0, 0, 0, 0, 0, 0, 0};
  int16_t attributeValues[7] = {0, 0, 0, 0, 0, 0, 0};
};

// One element of the guild's member list.
struct GuildMemberRecord {
  uint32_t pid = 0;
  uint8_t grade = 0;
  uint8_t general = 0;
  uint8_t job = 0;
  uint8_t level = 0;
  uint32_t offer = 0;
  std::string name;  // none sent when empty
};

struct GuildGradeRecord {
  uint8_t grade = 0;
  std::string name;  // 9 bytes
  uint8_t authority = 0;
};

// The guild's own record (36 bytes).
struct GuildInfoRecord {
  uint16_t memberCount = 0, maxMemberCount = 0;
  uint32_t guildId = 0, masterPid = 0, experience = 0;
  uint8_t level = 0;
  std::string name;  // 13 bytes
  uint32_t money = 0;
  uint8_t hasLand = 0;
};

struct GuildCommentRecord {
  uint32_t id = 0;
  std::string writer;  // 25 bytes
  std::string text;    // 51 bytes
};

struct GuildNameRecord {
  uint32_t guildId = 0;
  std::string name;  // 13 bytes
};

namespace packet {

// 42/1 with the item's count, sockets and attributes.
Bytes ExchangeItem(uint8_t isMe, const TradeItem& item);

// Payloads of packet::Guild by sub-header.
Bytes GuildMembers(const std::vector<GuildMemberRecord>& members);     // 2
Bytes GuildGrades(const std::vector<GuildGradeRecord>& grades);        // 3
Bytes GuildPid(uint32_t pid);                                          // 0, 1, 5
Bytes GuildInfo(const GuildInfoRecord& info);                          // 8
Bytes GuildComments(const std::vector<GuildCommentRecord>& comments);  // 9
Bytes GuildExperience(uint8_t level, uint32_t experience);             // 10
Bytes GuildSkills(uint8_t points, const std::vector<uint8_t>& levels, uint16_t power,
                  uint16_t maxPower);                                           // 12
Bytes GuildWar(uint32_t guildA, uint32_t guildB, uint8_t type, uint8_t state);  // 15
Bytes GuildNames(const std::vector<GuildNameRecord>& names);                    // 16
Bytes GuildMoney(uint32_t money);                                               // 20

}  // namespace packet

}  // namespace nerim::test::net
