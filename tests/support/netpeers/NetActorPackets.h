// Whole announcements of actors as a game server sends them in a session: a monster or a player at
// a place, the record pairs that show them, a stream of records as one send, and the server's clock
// of a move written the way the move record carries it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "NetGamePackets.h"

namespace nerim::test::net {

// Actor types as the add record carries them.
inline constexpr uint8_t kActorEnemy = 0;
inline constexpr uint8_t kActorNpc = 1;
inline constexpr uint8_t kActorDoor = 4;
inline constexpr uint8_t kActorBuilding = 5;
inline constexpr uint8_t kActorPlayer = 6;

// A record of the given type and race at the global position (x, y), speeds of 100.
ActorRecord ActorAt(uint32_t vid, uint8_t type, uint32_t race, int32_t x, int32_t y,
                    const std::string& name = "");

namespace packet {

// What shows an actor: the add record alone, or for players and NPCs the add record followed by
// its additional information.
Bytes Announce(const ActorRecord& actor);
// A move of the whole distance in duration ms, started at the server's time.
Bytes MoveTo(uint32_t vid, int32_t x, int32_t y, uint32_t serverTime, uint32_t duration);
// The records one after the other, as one send.
Bytes Joined(std::initializer_list<Bytes> records);

}  // namespace packet

}  // namespace nerim::test::net
