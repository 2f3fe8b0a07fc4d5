// Arbitrary bytes as what the game server sends in the Game phase, in pieces (the second byte sets
// their size), each piece followed by the frame's dispatch; the first byte sets up the player double
// (whether it has a main character and which VID is its); a warp ends the bytes (NetPacketWalk.h).
// Handlers read only within their packet, and the stream ends in step: its read position is always
// where a packet of the header table ends, unless framing refused the bytes (then nothing waits).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NetPacketWalk.h"
#include "ZibarPlatformIOS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nerim::fuzz::FedWorld* world = new nerim::fuzz::FedWorld;
  if (size < 2) return 0;
  ZibarPlatform_Reset();
  auto& stream = world->stream;
  stream.Disconnect();
  world->player.hasMainActor = (data[0] & 1) != 0;
  world->player.mainVID = data[0] >> 1;
  const size_t piece = 1 + data[1] % 200;
  const std::vector<uint8_t> tamed =
      nerim::fuzz::TameWarps(data + 2, size - 2, stream.GetRecvBufferCapacity());
  // Each frame in the Game phase (a phase packet may have left it).
  nerim::fuzz::FeedInPieces(stream, tamed, piece, [&] {
    if (stream.GetPhase() != "Game") stream.SetGamePhase();
    stream.GamePhase();
  });
  return 0;
}
