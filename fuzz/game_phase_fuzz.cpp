// Arbitrary bytes as what the game server sends in the Game phase, in pieces (the second byte sets
// their size), each piece followed by the frame's dispatch; the first byte sets up the player double
// (whether it has a main character and which VID is its); a warp ends the bytes (NetPacketWalk.h).
// Handlers read only within their packet, and the stream ends in step: its read position is always
// where a packet of the header table ends, unless framing refused the bytes (then nothing waits).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "NetDoubles.h"
#include "NetPacketWalk.h"
#include "Timer.h"
#include "ZibarPlatformIOS.h"

namespace {

using nerim::fuzz::PacketWalk;
using nerim::test::net::FedGameStream;
using nerim::test::net::RecordingPlayer;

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
  const std::vector<uint8_t> tamed =
      nerim::fuzz::TameWarps(data + 2, size - 2, stream->GetRecvBufferCapacity());
  const uint8_t* bytes = tamed.data();
  const size_t length = tamed.size();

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
