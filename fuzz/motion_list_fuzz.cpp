// Arbitrary bytes as the motion list of a race ('#' path to a folder with its race file and a few
// motion files): every line's words, numbers, name lookups and the spawn fallback; then the race's
// motions walked.
#include <cstdint>
#include <cstdio>

#include "ActorFuzzWorld.h"
#include "MotionKey.h"
#include "RaceData.h"
#include "writers/RaceFileWriters.h"

namespace {

nerim::fuzz::ActorFuzzWorld& Get() {
  static nerim::fuzz::ActorFuzzWorld* world = [] {
    auto* made = new nerim::fuzz::ActorFuzzWorld("motion-list-fuzz");
    // The motion files never change: parsed once, as the client's cache keeps them.
    CTextFileLoader::SetCacheMode();
    nerim::fuzz::WriteFuzzFile("race/shape.msm", nerim::test::RaceFileText());
    for (const char* file : {"race/wait.msa", "race/run.msa", "race/damage.msa", "race/a"})
      nerim::fuzz::WriteFuzzFile(file, nerim::test::MotionFileText());
    made->races.RegisterRaceName(1, "#race/");
    return made;
  }();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nerim::fuzz::ActorFuzzWorld& world = Get();
  if (size > (1u << 16)) return 0;
  if (!nerim::fuzz::WriteFuzzFile("race/motlist.txt", data, size)) return 0;

  world.races.Destroy();
  CRaceData* race = nullptr;
  if (!world.races.GetRaceDataPointer(1, &race)) __builtin_trap();
  size_t motions = 0;
  CRaceData::TMotionModeDataIterator it;
  for (bool more = race->CreateMotionModeIterator(it); more; more = race->NextMotionModeIterator(it))
    for (const auto& [index, variants] : it->second->MotionVectorMap) motions += variants.size();
  DWORD key = 0;
  race->GetMotionKey(MOTION_MODE_GENERAL, MOTION_SPAWN, &key);
  if (motions == 0xFFFFFFFFu) std::puts("");
  return 0;
}
