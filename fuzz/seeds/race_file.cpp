// Race files: every group with its children, counts beyond their children, local and special paths,
// the smoke pairs and their faults.
#include "FuzzSeeds.h"
#include "writers/RaceFileWriters.h"

// Builds race file texts with the race file writers and adds each under a name of its own. The
// shape and hair groups are made first because the whole seed joins them into one text with the
// adjustment and attaching groups.
NERIM_FUZZ_SEEDS(race_file_fuzz) {
  using namespace nerim::test;
  // The first child has plain keys, the second a SpecialPath with Local_ keys numbered 3, and the
  // third a model but no ShapeIndex.
  const std::string shapes = BodyDataGroup(
      "Shape", "d:/pc/", "3",
      BodyChild("Shape", 0,
                {{"ShapeIndex", "1"}, {"Model", "a.gr2"}, {"SourceSkin", "s.dds"}, {"TargetSkin", "t.dds"}}) +
          BodyChild("Shape", 1,
                    {{"ShapeIndex", "2"},
                     {"SpecialPath", "d:/sp/"},
                     {"Local_Model", "b.gr2"},
                     {"Local_SourceSkin3", "x.dds"},
                     {"Local_TargetSkin3", "y.dds"}}) +
          BodyChild("Shape", 2, {{"Model", "skipped.gr2"}}));
  const std::string hair = BodyDataGroup(
      "Hair", "d:/hair/", "1",
      BodyChild("Hair", 0,
                {{"HairIndex", "0"}, {"Model", "h.gr2"}, {"SourceSkin", "h.dds"}, {"TargetSkin", "h2.dds"}}));
  seeds.Add("whole", RaceFileText({{"TreeFileName", "\"D:\\\\Tree.spt\""}, {"SmokeBoneName", "head"}},
                                  shapes + hair +
                                      GroupText("FlyTargetAdjustPosition", {{"AdjustPosition", "0 0 150"}}) +
                                      AttachingDataGroup({1, 2, 3, 4})));
  seeds.Add("plain", RaceFileText());
  // 4000000000 fits an unsigned 32-bit number but not a signed one, and the Shape group that
  // claims it has no child.
  seeds.Add("counts past the children", RaceFileText({}, BodyDataGroup("Shape", "p/", "4000000000", "") +
                                                             AttachingDataGroup({1}, "4000000000")));
  seeds.Add("smoke", RaceFileText({{"SmokeFileName", "0 race.msm 4 x.mse 1"}}));
  // Two numbers, against the three of the whole seed.
  seeds.Add("adjustment of two",
            RaceFileText({}, GroupText("FlyTargetAdjustPosition", {{"AdjustPosition", "1 2"}})));
}
