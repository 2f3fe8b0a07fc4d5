// Arbitrary bytes as what the game server sends in the Loading phase, in pieces (the first byte sets
// their size), each piece followed by polls of the phase until nothing more is handled; a phase
// packet that left Loading is undone. The Loading dispatcher takes its own packets one a poll and
// hands the others to the Game dispatcher; a warp ends the bytes (NetPacketWalk.h). Handlers read
// only within their packet, and the stream ends in step: its read position is always where a
// packet of the header table ends, unless framing refused the bytes (then nothing waits).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "NetDoubles.h"
#include "NetPacketWalk.h"
#include "PythonLoading.h"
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
  // The loading screen the main character packets call (its thread is never started).
  static CPythonLoading* loading = new CPythonLoading;
  (void)timer;
  (void)player;
  (void)loading;
  if (size < 1) return 0;
  ZibarPlatform_Reset();
  stream->Disconnect();
  if (stream->GetPhase() != "Loading") stream->SetLoadingPhase();
  const size_t piece = 1 + data[0] % 200;
  const std::vector<uint8_t> tamed =
      nerim::fuzz::TameWarps(data + 1, size - 1, stream->GetRecvBufferCapacity());
  const uint8_t* bytes = tamed.data();
  const size_t length = tamed.size();

  // Polls until nothing more is handled (a poll that handles nothing leaves the size as it was).
  const auto drain = [] {
    int before = -1;
    while (stream->GetRecvBufferSize() != before) {
      before = stream->GetRecvBufferSize();
      if (stream->GetPhase() != "Loading") stream->SetLoadingPhase();
      stream->OnProcess();
      stream->DropSent();
    }
  };
  size_t fed = 0;
  PacketWalk walk;
  while (fed < length && !walk.refused) {
    fed += stream->Feed(bytes + fed, std::min(piece, length - fed));
    drain();
    walk.Extend(bytes, fed, stream->GetRecvBufferCapacity());
    if (stream->GetRecvBufferSize() == stream->GetRecvBufferCapacity()) break;
  }
  const size_t consumed = fed - static_cast<size_t>(stream->GetRecvBufferSize());
  if (walk.refused ? stream->GetRecvBufferSize() != 0 : !walk.ends.count(consumed)) std::abort();
  return 0;
}
