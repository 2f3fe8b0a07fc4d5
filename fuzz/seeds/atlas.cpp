// Atlas files from the world's writer: the demo's line, maps side by side, lines of every refusal
// (too few fields, a size of 0, an end past 32 bits) and blank lines between.
#include "FuzzSeeds.h"
#include "writers/MapBuilder.h"
#include "writers/WorldFileWriters.h"

NERIM_FUZZ_SEEDS(atlas_fuzz) {
  namespace w = nerim::test::world;
  seeds.Add("the demo's atlas", w::WriteAtlasInfo({w::DemoMap().Atlas()}));
  seeds.Add("maps side by side", w::WriteAtlasInfo({{"alpha", 0, 0, 1, 1}, {"beta", 25600, 0, 2, 3}}));
  seeds.Add("refused lines", w::WriteAtlasInfo({{"gamma", 51200, 51200, 1, 1}},
                                               {"short 1 2 3", "zero 0 0 0 1", "over -25600 0 1 1",
                                                "huge 0 0 200000 1", "", "\r", "text a b c d"}));
}
