/*
 * Builds the bytes that put an actor in front of the client and move it: ActorAt fills a record,
 * Announce turns it into one or two packets, and Joined glues finished packets into one buffer in
 * the order given.
 */
#include "NetActorPackets.h"

namespace nerim::test::net {

ActorRecord ActorAt(uint32_t vid, uint8_t type, uint32_t race, int32_t x, int32_t y,
                    const std::string& name) {
  ActorRecord actor;
  actor.vid = vid;
  actor.type = type;
  actor.race = race;
  actor.x = x;
  actor.y = y;
  actor.movingSpeed = 100;
  actor.attackSpeed = 100;
  actor.name = name;
  return actor;
}

namespace packet {

Bytes Announce(const ActorRecord& actor) {
  Bytes bytes = CharacterAdd(actor);
  // The second record is appended straight after the first, so the client reads the pair in that
  // order from one buffer.
  if (actor.type == kActorPlayer || actor.type == kActorNpc) {
    const Bytes info = CharacterAdditionalInfo(actor);
    bytes.insert(bytes.end(), info.begin(), info.end());
  }
  return bytes;
}

Bytes MoveTo(uint32_t vid, int32_t x, int32_t y, uint32_t serverTime, uint32_t duration) {
  // Function 1 is a move; the rotation byte is in steps of 5 degrees.
  return CharacterMove(1, 0, 0, vid, x, y, serverTime, duration);
}

Bytes Joined(std::initializer_list<Bytes> records) {
  Bytes bytes;
  for (const Bytes& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

}  // namespace packet

}  // namespace nerim::test::net
