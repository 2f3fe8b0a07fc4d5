// Arbitrary bytes as a motion file (.msa), read through the text reader's cache: the required keys and
// accumulation, the combo, attack and loop groups, the events of every kind with their frames, and the
// same bytes as the sound script beside it; then every event written back by its writer.
#include <cstdint>
#include <cstdio>

#include "ActorFuzzWorld.h"
#include "RaceMotionData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nerim::fuzz::ActorFuzzWorld* world = new nerim::fuzz::ActorFuzzWorld("motion-file-fuzz");
  static FILE* sink = std::fopen("/dev/null", "w");
  (void)world;
  if (size > (1u << 16) || !sink) return 0;
  // The motion file's name names its sound script: the same bytes serve as both.
  if (!nerim::fuzz::WriteFuzzFile("tolv work/m/fuzz.msa", data, size) ||
      !nerim::fuzz::WriteFuzzFile("sound/m/fuzz.mss", data, size))
    return 0;

  CRaceMotionData* motion = CRaceMotionData::New();
  motion->LoadMotionData("d:/tolv work/m/fuzz.msa");
  motion->SetName(static_cast<DWORD>(size % 400));
  for (size_t i = 0; i < motion->GetMotionEventDataCount(); ++i) {
    const NMotionEvent::SMotionEventData* event = nullptr;
    if (!motion->GetMotionEventDataPointer(i, &event) || !event) __builtin_trap();
    event->Save(sink, 1);
  }
  size_t windows = 0;
  for (const NRaceData::SHitData& hit : motion->GetMotionAttackDataPointer()->HitDataContainer)
    windows += hit.mapHitPosition.size();
  if (windows == 0xFFFFFFFFu) std::puts("");
  CRaceMotionData::Delete(motion);
  return 0;
}
