// Property files of every kind from the world's writers, with quoted values and keys spelt twice;
// a property list and a reserve file (the target reads its input as all three).
#include "FuzzSeeds.h"
#include "writers/WorldFileWriters.h"

NERIM_FUZZ_SEEDS(property_file_fuzz) {
  namespace w = nerim::test::world;
  seeds.Add("building",
            w::WritePropertyFile(w::BuildingProperty(12, "old house", "d:/tolv work/house.gr2", 1)));
  seeds.Add("tree", w::WritePropertyFile(w::TreeProperty(4294967295u, "pine.spt")));
  seeds.Add("effect", w::WritePropertyFile(w::EffectProperty(3, "fire", "fire.mse")));
  seeds.Add("ambience", w::WritePropertyFile(w::AmbienceProperty(4, "birds", "LOOP", 2.5f, 1.0f, 50.0f,
                                                                 {"a.wav", "b c.wav"})));
  seeds.Add("dungeon block", w::WritePropertyFile(w::DungeonBlockProperty(5, "hall", "hall.gr2")));
  w::PropertyFile twice = w::BuildingProperty(6, "x", "first.gr2");
  twice.lines.push_back("BUILDINGFILE second.gr2");
  twice.lineEnd = "\n";
  seeds.Add("a key twice", w::WritePropertyFile(twice));
  seeds.Add("list", w::PropertyList({"property/fuzz.prb", "  property/missing.prb\r", "", "\t"}, "\n"));
  seeds.Add("reserve", w::ReserveFile({"1", "2 ", "", "4294967295", "+5"}));
}
