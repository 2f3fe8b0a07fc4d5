// Motion files: every group and event kind, events and hit windows short of their counts, accumulation
// of the wrong size, and a sound script's shape.
#include "FuzzSeeds.h"
#include "writers/RaceFileWriters.h"

NERIM_FUZZ_SEEDS(motion_file_fuzz) {
  using namespace nerim::test;
  std::vector<std::string> events;
  const int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (unsigned i = 0; i < std::size(kTypes); ++i)
    events.push_back(EventGroup(i, kTypes[i], std::to_string(0.1 * i)));
  seeds.Add("whole",
            MotionFileText({{"Accumulation", "0 1 2"}},
                           GroupText("ComboInputData", ComboInputKeys()) + AttackingDataGroup({}, 2) +
                               GroupText("LoopData", LoopDataKeys()) + MotionEventDataGroup(events)));
  seeds.Add("plain", MotionFileText());
  seeds.Add("counts past the children",
            MotionFileText({}, MotionEventDataGroup({EventGroup(0, 5)}, "4000000000") +
                                   AttackingDataGroup({{"HitDataCount", "3"}})));
  seeds.Add("times", MotionFileText({{"Accumulation", "1 2"}},
                                    MotionEventDataGroup({EventGroup(0, 7, "-1e30"), EventGroup(1, 8, "1e30"),
                                                          EventGroup(2, 9, "nan")})));
  seeds.Add("sound script", "SoundDataCount 2\nSoundData00 0.5 a.wav\nSoundData01 1 b.wav\n");
}
