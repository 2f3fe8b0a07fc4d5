// The records of the game phase's entry and the map (main character, points, warp, land, NPC, boss
// and target marks) with arbitrary contents, one after another in the Game phase, each followed by
// a ping that a handler reading past its packet would eat: every record is read only within its
// packet and consumed whole, and the stream ends in step (a warp ends the records). The input is a list of
// records: a byte that picks the header, a byte n, and n bytes that follow the header (the length field
// included for the length-prefixed records).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "NetPacketWalk.h"
#include "PythonLoading.h"
#include "ZibarPlatformIOS.h"

namespace {

constexpr uint8_t kHeaders[] = {15, 113, 137, 138, 16, 65, 130, 115, 116, 125};
// The fixed records' sizes after the header, in the order of kHeaders (0: length-prefixed).
constexpr size_t kFixedBody[] = {46, 47, 72, 76, 2040, 14, 0, 0, 0, 42};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nerim::fuzz::FedWorld* world = new nerim::fuzz::FedWorld;
  // The loading screen the main character packets call (its thread is never started).
  static CPythonLoading* loading = new CPythonLoading;
  (void)loading;
  ZibarPlatform_Reset();
  auto& stream = world->stream;
  stream.Disconnect();
  if (stream.GetPhase() != "Game") stream.SetGamePhase();

  std::vector<uint8_t> records;
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t pick = data[at] % sizeof(kHeaders);
    const size_t n = data[at + 1];
    at += 2;
    const size_t take = std::min(n, size - at);
    records.push_back(kHeaders[pick]);
    if (kFixedBody[pick] != 0) {
      // A fixed record is always whole: what the input lacks is zeros.
      std::vector<uint8_t> body(kFixedBody[pick], 0);
      for (size_t i = 0; i < take && i < body.size(); ++i) body[i] = data[at + i];
      records.insert(records.end(), body.begin(), body.end());
    } else {
      records.insert(records.end(), data + at, data + at + take);
    }
    at += take;
    records.push_back(44);  // the ping after it
  }
  const std::vector<uint8_t> tamed =
      nerim::fuzz::TameWarps(records.data(), records.size(), stream.GetRecvBufferCapacity());
  // Fed at once, then frames until nothing more is handled.
  const size_t fed = stream.Feed(tamed.data(), tamed.size());
  nerim::fuzz::Drain(stream, [&] {
    if (stream.GetPhase() != "Game") stream.SetGamePhase();
    stream.GamePhase();
  });
  nerim::fuzz::PacketWalk walk;
  walk.Extend(tamed.data(), fed, stream.GetRecvBufferCapacity());
  nerim::fuzz::ExpectInStep(walk, stream, fed);
  return 0;
}
