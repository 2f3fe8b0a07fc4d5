// What the fuzz targets of the game connection share: the fed stream and its doubles, where the
// packets of the bytes fed end by the header table alone, warps made harmless before they are fed,
// and the check that the stream ends in step.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "FakePeer.h"
#include "MainPacketHeaderMap.h"
#include "NetDoubles.h"
#include "PythonSafeBox.h"
#include "PythonShop.h"
#include "Timer.h"

namespace nerim::fuzz {

// Where the packets of the bytes fed so far end by the header table alone (after zero padding too),
// walked on as more bytes come; refused once the walk meets a header the table does not know or a
// total no packet can have.
struct PacketWalk {
  std::set<size_t> ends = {0};
  size_t at = 0;
  bool refused = false;

  void Extend(const uint8_t* data, size_t size, int capacity) {
    static const CMainPacketHeaderMap table;
    while (!refused && at < size) {
      if (data[at] == 0) {
        ends.insert(++at);
        continue;
      }
      CNetworkPacketHeaderMap::SPacketType type;
      if (!table.Get(data[at], &type)) {
        refused = true;
        break;
      }
      uint64_t total = static_cast<uint64_t>(type.iPacketSize), minimum = 1;
      if (type.iKind == CNetworkPacketHeaderMap::KIND_DYNAMIC_16) {
        if (size - at < 3) break;
        total = data[at + 1] | (data[at + 2] << 8);
        minimum = 3;
      } else if (type.iKind == CNetworkPacketHeaderMap::KIND_DYNAMIC_32) {
        if (size - at < 5) break;
        total = static_cast<uint64_t>(data[at + 1]) | (static_cast<uint64_t>(data[at + 2]) << 8) |
                (static_cast<uint64_t>(data[at + 3]) << 16) | (static_cast<uint64_t>(data[at + 4]) << 24);
        minimum = 5;
      }
      if (total < minimum || total > static_cast<uint64_t>(capacity)) {
        refused = true;
        break;
      }
      if (size - at < total) break;
      at += total;
      ends.insert(at);
    }
  }
};

// A warp (65) connects the stream to the address it names and empties it: the first whole warp of
// bytes is pointed at a port of 127.0.0.1 that refuses, and the bytes end with it (what follows it
// would go to the next server). Returns the bytes to feed.
inline std::vector<uint8_t> TameWarps(const uint8_t* data, size_t size, int capacity) {
  static const nerim::test::net::RefusingPort refusing;
  std::vector<uint8_t> bytes(data, data + size);
  PacketWalk walk;
  walk.Extend(bytes.data(), bytes.size(), capacity);
  size_t start = 0;
  while (true) {
    // The packet that starts at start ends at the next end after it.
    const auto next = walk.ends.upper_bound(start);
    if (next == walk.ends.end()) break;
    const size_t end = *next;
    if (bytes[start] == 65 && end - start == 15) {
      const uint16_t port = static_cast<uint16_t>(refusing.port());
      const uint8_t patch[6] = {
          127, 0, 0, 1, static_cast<uint8_t>(port & 0xff), static_cast<uint8_t>(port >> 8)};
      for (size_t i = 0; i < sizeof(patch); ++i) bytes[start + 9 + i] = patch[i];
      bytes.resize(end);
      break;
    }
    start = end;
  }
  return bytes;
}

// The game connection the targets feed, with the timer its handlers read, the player double
// (recording nothing) and the stores the shop, safebox and mall records fill; made once for the
// process and never destroyed.
struct FedWorld {
  CTimer timer;
  nerim::test::net::FedGameStream stream;
  nerim::test::net::RecordingPlayer player;
  CPythonShop shop;
  CPythonSafeBox safebox;

  FedWorld() { player.record = false; }
};

// Runs frame (one poll of the phase) until one handles nothing (it leaves the size as it was),
// dropping what each sent.
template <typename Frame>
void Drain(nerim::test::net::FedGameStream& stream, Frame frame) {
  int before = -1;
  while (stream.GetRecvBufferSize() != before) {
    before = stream.GetRecvBufferSize();
    frame();
    stream.DropSent();
  }
}

// Aborts unless the stream's read position is where a packet of the walk ends, or, when framing
// refused the bytes, nothing waits.
inline void ExpectInStep(const PacketWalk& walk, const nerim::test::net::FedGameStream& stream, size_t fed) {
  const size_t consumed = fed - static_cast<size_t>(stream.GetRecvBufferSize());
  if (walk.refused ? stream.GetRecvBufferSize() != 0 : !walk.ends.count(consumed)) std::abort();
}

// Feeds the bytes in pieces of the given size, each drained by frame, and checks that the stream
// ends in step.
template <typename Frame>
void FeedInPieces(nerim::test::net::FedGameStream& stream, const std::vector<uint8_t>& bytes, size_t piece,
                  Frame frame) {
  size_t fed = 0;
  PacketWalk walk;
  while (fed < bytes.size() && !walk.refused) {
    fed += stream.Feed(bytes.data() + fed, std::min(piece, bytes.size() - fed));
    Drain(stream, frame);
    // Once framing refuses, what it dropped has no packet ends to compare with.
    walk.Extend(bytes.data(), fed, stream.GetRecvBufferCapacity());
    if (stream.GetRecvBufferSize() == stream.GetRecvBufferCapacity()) break;
  }
  ExpectInStep(walk, stream, fed);
}

}  // namespace nerim::fuzz
