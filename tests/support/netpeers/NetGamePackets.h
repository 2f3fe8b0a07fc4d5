// The game server's records of the Game phase (actors and items), built byte by byte from their
// layouts like the others of NetPackets.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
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
// The ground items: added at a global position (26, 21 bytes), deleted (27), their owner's name in its
// 25-byte field (31), and the loot notice (240: type 1 asks the game window, others filter the item).
Bytes GroundAdd(uint32_t id, uint32_t vnum, int32_t x, int32_t y, int32_t z = 0);
Bytes GroundDel(uint32_t id);
Bytes ItemOwnership(uint32_t id, const std::string& owner);
Bytes Looting(uint8_t type, uint32_t id);
// 28: quick slot slot holds type's position (1 an inventory cell, 2 a skill slot, 3 an emotion).
Bytes QuickSlotAdd(uint8_t slot, uint8_t type, uint8_t position);  // 4 bytes

// ---- chat and whispers ----
// 4: the 13-byte head, then the text (no NUL of its own).
Bytes Chat(uint8_t type, uint32_t vid, const std::string& text, uint8_t empire = 0, uint8_t localeFlag = 0,
           const std::string& countryFlag = "");
// 34: the 34-byte head, then the text.
Bytes Whisper(uint8_t type, const std::string& sender, const std::string& text, uint8_t empire = 0,
              uint8_t localeFlag = 0, const std::string& countryFlag = "");

// ---- combat, target, projectile and effect ----
Bytes Dead(uint32_t vid);                                                      // 14
Bytes PointChange(uint32_t vid, uint8_t type, int64_t amount, int64_t value);  // 17, 25 bytes
Bytes PVP(uint32_t a, uint32_t b, uint8_t mode);                               // 41
Bytes DuelStart(const std::vector<uint32_t>& vids, size_t extra = 0);          // 40, then extra bytes
Bytes Target(uint32_t vid, uint8_t alliance, int64_t alliance1, int64_t alliance2, uint8_t hpPercent,
             uint32_t hp1, uint32_t hp2);                                                     // 63, 31 bytes
Bytes DamageInfo(uint32_t vid, uint8_t flags, int32_t damage);                                // 135
Bytes CreateFly(uint8_t index, uint32_t shooter, uint32_t target);                            // 70
Bytes FlyTargeting(uint8_t header, uint32_t shooter, uint32_t target, int32_t x, int32_t y);  // 71 or 69
Bytes AffectAdd(uint32_t type, uint8_t point, int32_t value, uint32_t flag, int32_t duration,
                int32_t further);                                  // 126, 22 bytes
Bytes AffectRemove(uint32_t type, uint8_t point);                  // 127
Bytes DigMotion(uint32_t digger, uint32_t target, uint8_t count);  // 134
// 140: {item number, count} entries, then extra bytes that make no whole entry.
Bytes TargetInfo(uint32_t race, const std::vector<std::pair<uint32_t, uint8_t>>& drops, size_t extra = 0);
Bytes SpecialEffect(uint8_t kind, uint32_t vid);  // 114
// 208: the name in its 128-byte field (cut to 128 bytes, no NUL when it fills the field).
Bytes SpecificEffect(uint32_t vid, const std::string& file);

// The records of characters the Game phase reads itself.
Bytes Stun(uint32_t vid);                                      // 13
Bytes Motion(uint32_t vid, uint32_t victim, uint16_t motion);  // 36
Bytes WalkMode(uint32_t vid, uint8_t mode);                    // 111
// 89: sub-header, VID (the item number for a catch notice), direction in steps of 5 degrees.
Bytes Fishing(uint8_t subheader, uint32_t info, uint8_t direction);

}  // namespace packet

}  // namespace nerim::test::net
