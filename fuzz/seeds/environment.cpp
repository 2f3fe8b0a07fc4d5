// Environment sets from the world's writer: the demo's whole set, fog with and without a level, sky
// gradients and cloud colours of good and bad counts, lights with and without their groups.
#include "FuzzSeeds.h"
#include "writers/MapBuilder.h"
#include "writers/WorldFileWriters.h"

NERIM_FUZZ_SEEDS(environment_fuzz) {
  namespace w = nerim::test::world;
  seeds.Add("the demo's set", w::WriteMsenv(*w::DemoMap().environment));

  w::MsenvFile fog;
  fog.fog = w::MsenvFile::Fog{3, true, 100.0f, 200.0f, w::Rgba{0.1f, 0.2f, 0.3f, 1.0f}};
  seeds.Add("fog with a level", w::WriteMsenv(fog));
  fog.fog->fogLevel.reset();
  seeds.Add("fog by distance", w::WriteMsenv(fog));

  w::MsenvFile sky;
  sky.skyBox = w::MsenvFile::SkyBox{};
  sky.skyBox->gradientLevelUpper = 1;
  sky.skyBox->gradientLevelLower = 2;
  sky.skyBox->gradient = std::vector<float>(24, 0.5f);
  sky.skyBox->cloudColor = std::vector<float>(12, 0.25f);
  seeds.Add("sky lists", w::WriteMsenv(sky));

  w::MsenvFile lights;
  lights.direction = std::array<float, 3>{0.0f, 0.0f, -1.0f};
  lights.character = w::MsenvLight{true, w::Rgba{1, 1, 1, 1}, std::nullopt};
  seeds.Add("one light", w::WriteMsenv(lights));
}
