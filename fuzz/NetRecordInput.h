// The input of the record fuzz targets of the Game phase: a setup byte, then records, each a selector
// byte (which header of the target's list), a 16-bit length and that many bytes of the record after
// its header (and after its size field, for a length-prefixed one, whose size the target writes).
// Every record is followed by a ping: the stream stays in step when every ping is answered and
// nothing is left waiting.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "NetDoubles.h"

namespace nerim::fuzz {

struct RecordHeader {
  uint8_t header;
  int fixedSize;  // 0: a 16-bit size follows the header
};

// Builds the records of data (after the setup byte), feeds each with its ping, drains the Game
// phase, and aborts when a ping goes unanswered or bytes are left.
inline void RunRecords(nerim::test::net::FedGameStream& stream, const RecordHeader* headers,
                       size_t headerCount, const uint8_t* data, size_t size) {
  // Lengths are kept small enough that a record and its ping always fit the receive buffer.
  constexpr size_t kMaxLength = 4000;
  std::vector<uint8_t> packet;
  size_t at = 0;
  int pings = 0;
  int pongs = 0;
  while (at + 3 <= size) {
    const RecordHeader& kind = headers[data[at] % headerCount];
    size_t length = static_cast<size_t>(data[at + 1] | (data[at + 2] << 8)) % (kMaxLength + 1);
    at += 3;
    length = std::min(length, size - at);
    packet.assign(1, kind.header);
    if (kind.fixedSize) {
      packet.insert(packet.end(), data + at,
                    data + at + std::min(length, static_cast<size_t>(kind.fixedSize - 1)));
      packet.resize(static_cast<size_t>(kind.fixedSize), 0);
    } else {
      const size_t total = 3 + length;
      packet.push_back(static_cast<uint8_t>(total));
      packet.push_back(static_cast<uint8_t>(total >> 8));
      packet.insert(packet.end(), data + at, data + at + length);
    }
    at += length;
    packet.push_back(44);  // ping
    ++pings;
    if (stream.Feed(packet) != packet.size()) std::abort();
    // Frames until nothing more is handled (a refused record ends a frame).
    int before = -1;
    while (stream.GetRecvBufferSize() != before) {
      before = stream.GetRecvBufferSize();
      stream.GamePhase();
    }
    for (uint8_t b : stream.TakeSent()) pongs += b == 254;
    if (stream.GetRecvBufferSize() != 0 || pongs != pings) std::abort();
  }
}

}  // namespace nerim::fuzz
