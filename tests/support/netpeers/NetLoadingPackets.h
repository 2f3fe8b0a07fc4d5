// The game server's records of the Loading phase, the game phase's entry, warps and the map's
// marks (guild land, NPC and boss lists, targets and party observers), built byte by byte from their layouts like the others of NetPackets.h; and the enter-game
// request read back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "NetPackets.h"

namespace nerim::test::net {

// The main character as the four forms (15, 113, 137, 138) carry it.
struct MainCharacterRecord {
  uint32_t vid = 0;
  uint32_t race = 0;
  std::string name;
  std::string music;    // 137 and 138: a 25-byte field, cut when longer
  float volume = 0.0f;  // 138
  int32_t x = 0, y = 0;
  uint8_t empire = 0;  // not in 15
  uint8_t skillGroup = 0;
};

// One entry of the NPC list (115): a type, a name in a 25-byte field (cut when longer, filling it
// without a terminator at 25) and a position.
struct NpcMark {
  uint8_t type = 1;
  std::string name;
  int32_t x = 0, y = 0;
};
// One entry of the boss list (116).
struct BossMark {
  uint8_t type = 0;
  uint32_t race = 0;
  int32_t x = 0, y = 0;
  uint32_t value = 0;
};

struct LandArea {
  uint32_t id = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t guildId = 0;
};

namespace packet {

// header 15 (47 bytes), 113 (48), 137 (73) or 138 (77).
Bytes MainCharacter(uint8_t header, const MainCharacterRecord& record);
// 16, 2041 bytes: 255 signed 64-bit values, the unnamed types 0.
Bytes PlayerPoints(const std::map<int, int64_t>& points);
// 65, 15 bytes.
Bytes Warp(int32_t x, int32_t y, uint32_t addr, uint16_t port);
// 130: the areas, then extra bytes that make no whole area.
Bytes Land(const std::vector<LandArea>& areas, size_t extra = 0);
// 115 and 116: the count as written, then marks whole marks (34 and 17 bytes) of zeros but their type.
Bytes NpcMarks(uint16_t count, size_t marks);
Bytes BossMarks(uint16_t count, size_t marks);
// 115 and 116 with whole entries, the count theirs.
Bytes NpcMarks(const std::vector<NpcMark>& marks);
Bytes BossMarks(const std::vector<BossMark>& marks);
// 96 (add), 98 (move) and 97 (remove), 9 bytes each: a party observer at (x, y) in hundreds of units.
Bytes ObserverAdd(uint32_t vid, uint16_t x, uint16_t y);
Bytes ObserverMove(uint32_t vid, uint16_t x, uint16_t y);
Bytes ObserverRemove(uint32_t vid);
// 125, 43 bytes.
Bytes TargetCreate(uint32_t id, const std::string& name, uint32_t vid, uint8_t kind);
// 123, 13 bytes: a target's global position. 124, 5 bytes: the target gone.
Bytes TargetUpdate(uint32_t id, int32_t x, int32_t y);
Bytes TargetDelete(uint32_t id);

}  // namespace packet

// The enter-game request: 158 with the machine identifier in a 65-byte field, then 10.
struct EnterGameRequest {
  bool valid = false;  // 67 bytes, headers 158 and 10, the field NUL-padded after its text
  std::string machineId;
};
EnterGameRequest ReadEnterGame(const Bytes& bytes);

}  // namespace nerim::test::net
