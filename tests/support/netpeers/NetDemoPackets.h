// What the demo's servers need beyond the other builders: the skill levels record, and a reader that
// cuts the client's request stream into whole requests and describes each in one line (its header,
// its name and its decoded fields), for the servers' packets log and the tests that read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "NetPackets.h"

namespace nerim::test::net {

namespace packet {

// 76, 1531 bytes: 255 skills of {grade, level, 4 unused bytes}; the skills not named are zeros.
Bytes SkillLevels(const std::map<uint8_t, std::pair<uint8_t, uint8_t>>& gradeAndLevel);

}  // namespace packet

// One request of the client as the reader took it.
struct ClientRequest {
  uint8_t header = 0;
  bool known = false;  // a header of the reader's table; an unknown one ends what can be framed
  Bytes bytes;         // the whole request (for an unknown header, everything that was left)
  std::string text;    // "<header> <name> <field>=<value> ...", one line
};

// Takes the first whole request off the front of stream; false (stream untouched) while it is not
// whole yet. An unknown header takes the rest of the stream: nothing after it can be framed.
// Passwords and keys are never put in the text: only their lengths.
bool TakeClientRequest(Bytes* stream, ClientRequest* out);

}  // namespace nerim::test::net
