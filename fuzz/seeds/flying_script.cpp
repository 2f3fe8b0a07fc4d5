// Projectile scripts: complete ones with attachments of every fly type, and the keys the reader
// refuses or defaults.
#include "FuzzSeeds.h"
#include "writers/FlyingScriptWriter.h"

using nerim::test::AttachDataGroup;
using nerim::test::FlyingScript;

// Adds whole script texts, each made from key and value pairs and, where needed, a second argument
// of attachment groups joined with +. A seed names just the keys that matter to its case.
NERIM_FUZZ_SEEDS(flying_script_fuzz) {
  seeds.Add("plain", FlyingScript());
  // The first group passes no pairs, the others set the type explicitly. The periods differ on
  // purpose: 1 / 0.2 is 5, while a period of 0 has no finite inverse.
  seeds.Add("every fly type",
            FlyingScript({{"AngularVelocity", "90 45 30"}},
                         AttachDataGroup() +
                             AttachDataGroup({{"FlyType", "2"}, {"Distance", "20"}, {"Roll", "45"}}) +
                             AttachDataGroup({{"FlyType", "3"}, {"Amplitude", "10"}, {"Period", "0.2"}}) +
                             AttachDataGroup({{"FlyType", "4"}, {"Amplitude", "10"}, {"Period", "0"}}) +
                             AttachDataGroup({{"FlyType", "9"}, {"TailShapeRect", ""}})));
  seeds.Add("homing and spread", FlyingScript({{"HomingFlag", "1"},
                                               {"HomingMaxAngle", "10"},
                                               {"SpreadingFlag", "1"},
                                               {"ConeAngle", "20"},
                                               {"RollAngle", "45"},
                                               {"MaintainParallelFlag", "1"}}));
  // 200 is more than 180 degrees, the widest angle two directions can form.
  seeds.Add("straight homing", FlyingScript({{"HomingFlag", "1"},
                                             {"HomingMaxAngle", "200"},
                                             {"Gravity", "-980"},
                                             {"Acceleration", "0 -500 100"},
                                             {"PierceCount", "3"}}));
  seeds.Add("no range", FlyingScript({{"Range", ""}}));
  // 1e38 still fits a float, but its square does not and becomes infinite. Comparisons such as <
  // and > with nan are false, so a range check can let it through.
  seeds.Add("numbers out of range", FlyingScript({{"InitialVelocity", "1e38"},
                                                  {"Gravity", "nan"},
                                                  {"BombRange", "-1"},
                                                  {"HomingMaxAngle", "-1e30"}}));
  // The last group is literal text, since it holds a nested group and no keys.
  seeds.Add("groups", FlyingScript({{"BombEffect", "boom.mse"}},
                                   AttachDataGroup({}, "Trail") + AttachDataGroup({{"Type", ""}}) +
                                       "Group AttachData\n{\n\tGroup Inner\n\t{\n\t}\n}\n"));
}
