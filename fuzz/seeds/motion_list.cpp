// Motion lists: names with extra digits, unknown names, carried fields, percentages past a byte, blank
// lines, long words and the spawn fallback.
#include "FuzzSeeds.h"
#include "writers/RaceFileWriters.h"

NERIM_FUZZ_SEEDS(motion_list_fuzz) {
  using namespace nerim::test;
  seeds.Add("lines", MotionListText({{"GENERAL", "WAIT", "wait.msa", 50},
                                     {"GENERAL", "WAIT3", "wait.msa", std::nullopt},
                                     {"HORSE", "FRONT_DAMAGE12", "damage.msa", 300},
                                     {"GENERAL", "XY", "run.msa", 1},
                                     {"GENERAL", "SKILL5", "run.msa", std::nullopt}}));
  seeds.Add("spawn",
            MotionListText({{"GENERAL", "SPAWN", "run.msa", 10}, {"GENERAL", "NORMAL_ATTACK", "a", 5}}));
  seeds.Add("carried",
            "GENERAL\tRUN\trun.msa\t7\n\r\n\nGENERAL\nGENERAL\tWAIT\n" + std::string(300, 'w') + "\n");
}
