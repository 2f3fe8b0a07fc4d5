// Arbitrary bytes as what the game server sends in the Game phase, in pieces (the second byte sets
// their size), each piece followed by the frame's dispatch; the first byte sets up the player double
// (whether it has a main character and which VID is its). Handlers read only within their packet,
// and the stream ends in step: its read position is always where a packet of the header table ends,
// unless framing refused the bytes (then nothing waits).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "MainPacketHeaderMap.h"
#include "NetDoubles.h"
#include "Timer.h"
#include "ZibarPlatformIOS.h"

namespace {

using nerim::test::net::FedGameStream;
using nerim::test::net::RecordingPlayer;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTimer* timer = new CTimer;
  static FedGameStream* stream = new FedGameStream;
  static RecordingPlayer* player = [] {
    RecordingPlayer* p = new RecordingPlayer;
    p->record = false;
    return p;
  }();
  (void)timer;
  if (size < 2) return 0;
  ZibarPlatform_Reset();
  stream->Disconnect();
  player->hasMainActor = (data[0] & 1) != 0;
  player->mainVID = data[0] >> 1;
  const size_t piece = 1 + data[1] % 200;
  const uint8_t* bytes = data + 2;
  const size_t length = size - 2;

  // Frames until nothing more is handled, each in the Game phase (a phase packet may have left it).
  const auto drain = [] {
    int before = -1;
    while (stream->GetRecvBufferSize() != before) {
      before = stream->GetRecvBufferSize();
      if (stream->GetPhase() != "Game") stream->SetGamePhase();
      stream->GamePhase();
      stream->DropSent();
    }
  };
  size_t fed = 0;
  PacketWalk walk;
  while (fed < length && !walk.refused) {
    fed += stream->Feed(bytes + fed, std::min(piece, length - fed));
    drain();
    // Once framing refuses, what it dropped has no packet ends to compare with.
    walk.Extend(bytes, fed, stream->GetRecvBufferCapacity());
    if (stream->GetRecvBufferSize() == stream->GetRecvBufferCapacity()) break;
  }
  const size_t consumed = fed - static_cast<size_t>(stream->GetRecvBufferSize());
  if (walk.refused ? stream->GetRecvBufferSize() != 0 : !walk.ends.count(consumed)) std::abort();
  return 0;
}
