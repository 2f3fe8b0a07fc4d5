// The combat, target, projectile and effect records of any content (and the length-prefixed duel
// and drop lists of any size) through the Game phase (NetRecordInput.h), with or without a main
// character and present characters. The stream stays in step.
#include <cstddef>
#include <cstdint>

#include "NetDoubles.h"
#include "NetRecordInput.h"
#include "Timer.h"
#include "ZibarPlatformIOS.h"

namespace {

const nerim::fuzz::RecordHeader kHeaders[] = {
    {14, 5},  {17, 25},  {41, 10}, {40, 0},   {63, 31}, {135, 10}, {70, 10},   {71, 17},
    {69, 17}, {126, 22}, {127, 6}, {134, 10}, {140, 0}, {114, 6},  {208, 133},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTimer* timer = new CTimer;
  static nerim::test::net::FedGameStream* stream = new nerim::test::net::FedGameStream;
  static nerim::test::net::RecordingPlayer* player = [] {
    auto* p = new nerim::test::net::RecordingPlayer;
    p->record = false;
    return p;
  }();
  static nerim::test::net::RecordingCharacterManager* characters =
      new nerim::test::net::RecordingCharacterManager;
  (void)timer;
  if (size < 1) return 0;
  ZibarPlatform_Reset();
  stream->Disconnect();
  stream->SetGamePhase();
  stream->DropSent();
  characters->lookups.clear();
  characters->calls.clear();
  // The setup byte: a main character (VID 1), and characters 1 to 3 present.
  player->hasMainActor = (data[0] & 1) != 0;
  player->mainVID = 1;
  characters->live.clear();
  if (data[0] & 2) characters->live = {1, 2, 3};
  nerim::fuzz::RunRecords(*stream, kHeaders, sizeof(kHeaders) / sizeof(kHeaders[0]), data + 1, size - 1);
  return 0;
}
