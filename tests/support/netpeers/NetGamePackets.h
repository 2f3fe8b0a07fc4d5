// The game server's records of the Game phase (actors and items), built byte by byte from their
// layouts like the others of NetPackets.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "NetPackets.h"

namespace nerim::test::net {

// An actor as the add records (1, 136, 120) and the update record (19) carry it.
struct ActorRecord {
  uint32_t vid = 0;
  std::string name;
  float rotation = 0.0f;
  int32_t x = 0, y = 0, z = 0;
  uint8_t type = 0;
  uint32_t race = 0;
  uint8_t movingSpeed = 0, attackSpeed = 0, stateFlags = 0;
  uint32_t affectLow = 0, affectHigh = 0;
  uint32_t parts[5] = {0, 0, 0, 0, 0};  // armor, weapon, head, hair, acce
  uint8_t empire = 0;
  uint32_t guildId = 0;
  uint32_t level = 0;
  int32_t alignment = 0;
  int32_t battleInfo[5] = {0, 0, 0, 0, 0};
  uint8_t pkMode = 0;
  uint32_t mount = 0;
  uint32_t arrow = 0;
  std::string countryFlag;  // 3-byte field
};

// An item as the item records (20, 21, 25, 85, 128) carry it.
struct ItemRecord {
  uint8_t window = 1;
  uint16_t cell = 0;
  uint32_t vnum = 0;
  uint8_t count = 1;
  uint32_t flags = 0, antiFlags = 0;
  uint8_t highlight = 0;
  int32_t sockets[6] = {0, 0, 0, 0, 0, 0};
  uint8_t attributeTypes[7] = {0, 0, 0, 0, 0, 0, 0};
  int16_t attributeValues[7] = {0, 0, 0, 0, 0, 0, 0};
};

namespace packet {

Bytes CharacterAdd(const ActorRecord& actor);             // 1, 37 bytes
Bytes CharacterAdditionalInfo(const ActorRecord& actor);  // 136, 95 bytes
Bytes CharacterAdd2(const ActorRecord& actor);            // 120, 120 bytes
Bytes CharacterUpdate(const ActorRecord& actor);          // 19, 73 bytes
Bytes CharacterDelete(uint32_t vid);                      // 2
Bytes CharacterMove(uint8_t func, uint8_t arg, uint8_t rotation, uint32_t vid, int32_t x, int32_t y, uint32_t time,
                    uint32_t duration);  // 3, 24 bytes
Bytes Ownership(uint32_t owner, uint32_t owned);  // 62
// 5: the elements {vid, x, y}, then extra bytes that make no whole element.
Bytes SyncPosition(const std::vector<std::array<int32_t, 3>>& elements, size_t extra = 0);
Bytes BuffNPCUseSkill(uint32_t skill, uint32_t vid, uint32_t level);  // 165

Bytes ItemSet(const ItemRecord& item);                   // 20, 54 bytes
Bytes ItemSet2(const ItemRecord& item, uint8_t header);  // 21 (and 85, 128), 63 bytes
Bytes ItemUpdate(const ItemRecord& item);                // 25, 50 bytes

}  // namespace packet

}  // namespace nerim::test::net
