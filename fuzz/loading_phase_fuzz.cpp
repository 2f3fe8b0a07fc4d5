// Arbitrary bytes as what the game server sends in the Loading phase, in pieces (the first byte sets
// their size), each piece followed by polls of the phase until nothing more is handled; a phase
// packet that left Loading is undone. The Loading dispatcher takes its own packets one a poll and
// hands the others to the Game dispatcher; a warp ends the bytes (NetPacketWalk.h). Handlers read
// only within their packet, and the stream ends in step: its read position is always where a
// packet of the header table ends, unless framing refused the bytes (then nothing waits).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NetPacketWalk.h"
#include "PythonLoading.h"
#include "ZibarPlatformIOS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nerim::fuzz::FedWorld* world = new nerim::fuzz::FedWorld;
  // The loading screen the main character packets call (its thread is never started).
  static CPythonLoading* loading = new CPythonLoading;
  (void)loading;
  if (size < 1) return 0;
  ZibarPlatform_Reset();
  auto& stream = world->stream;
  stream.Disconnect();
  if (stream.GetPhase() != "Loading") stream.SetLoadingPhase();
  const size_t piece = 1 + data[0] % 200;
  const std::vector<uint8_t> tamed =
      nerim::fuzz::TameWarps(data + 1, size - 1, stream.GetRecvBufferCapacity());
  nerim::fuzz::FeedInPieces(stream, tamed, piece, [&] {
    if (stream.GetPhase() != "Loading") stream.SetLoadingPhase();
    stream.OnProcess();
  });
  return 0;
}
