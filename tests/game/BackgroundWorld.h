// A small world for the application's tests: two one-cell maps in the atlas, "alpha" at global
// (0, 0) and "beta" at global (25600, 0), on a gentle slope (raw height 2000 + x / 100, scale 0.5:
// world height 1000 + x / 200) with a fogged environment set (fog 1800 to 11600; alpha's leaves its
// distances to the view, beta's keeps its own), a snow picture and the target marker's effect.
// WorldApplicationTest writes it into the data directory before the application is made (the background reads
// the atlas when it is constructed).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "PythonBackground.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"
#include "writers/WorldFileWriters.h"
#include "writers/WorldObjectWriters.h"

namespace nerim::test::app {

inline world::MapBuilder WorldTestMap(const std::string& name, uint32_t baseX, uint32_t baseY,
                                      bool reserved) {
  world::MapBuilder map(name, 1, 1);
  map.baseX = baseX;
  map.baseY = baseY;
  map.heightScale = 0.5f;
  map.pictures = world::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  world::GroundTexture grass;
  grass.name = "grass";
  grass.image = SolidImage(4, 4, 0xFF30A030u);
  map.textures.push_back(grass);
  map.height = [](double x, double) { return 2000.0 + x / 100.0; };
  world::MsenvFile env;
  env.reserved = reserved;
  world::MsenvLight light;
  light.enable = true;
  env.background = light;
  env.character = light;
  world::MsenvFile::Fog fog;
  fog.enable = true;
  fog.nearDistance = 1800.0f;
  fog.farDistance = 11600.0f;
  fog.color = world::Rgba{0.5f, 0.6f, 0.7f, 1.0f};
  env.fog = fog;
  map.environment = env;
  return map;
}

inline const std::vector<world::MapBuilder>& WorldTestMaps() {
  static const std::vector<world::MapBuilder> s_maps = {WorldTestMap("alpha", 0, 0, true),
                                                        WorldTestMap("beta", 25600, 0, false)};
  return s_maps;
}

// The world height of a map position (server orientation) on the test maps.
inline float WorldTestHeight(float x, float y) {
  const world::MapBuilder& map = WorldTestMaps()[0];
  return static_cast<float>(
      map.ExpectedHeight(map.Cell(0, 0), 0, 0, static_cast<int>(x), static_cast<int>(y)));
}

// The maps, their atlas and the world's pictures and effects below root.
inline bool WriteWorldTestData(const std::string& root) {
  std::vector<world::AtlasEntry> atlas;
  for (const world::MapBuilder& map : WorldTestMaps()) {
    if (!map.WriteToFolder(root) || !map.WriteTextureSetToFolder(root)) return false;
    atlas.push_back(map.Atlas());
  }
  const std::map<std::string, world::Bytes> files = {
      {"AtlasInfo.txt", world::ToBytes(world::WriteAtlasInfo(atlas))},
      {"d:/tolv work/special/snow.dds", WritePng(SolidImage(8, 8, 0xC0FFFFFFu))},
      {CPythonBackground::g_strEffectName, world::ToBytes(world::SparkEffectScript("spark.png", 2.0f, true))},
      {"d:/tolv work/effect/etc/direction/spark.png", WritePng(SolidImage(4, 4, 0xFFFF8000u))},
  };
  return world::MapBuilder::WriteFilesToFolder(root, files);
}

// The application fixture over the small world.
class WorldApplicationTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteWorldTestData(dir_.path()));
    ApplicationTest::SetUp();
  }

  CPythonBackground& Background() { return *CSingleton<CPythonBackground>::ms_singleton; }
  // The warp of the connection: the background rebuilt at the global position, the centre set there.
  void WarpTo(uint32_t x, uint32_t y) {
    CPythonBackground& background = Background();
    background.Destroy();
    background.Create();
    background.Warp(x, y);
    background.RefreshShadowTargetLevel();
    background.RefreshShadowQualityLevel();
    app_->SetGlobalCenterPosition(static_cast<LONG>(x), static_cast<LONG>(y));
  }
};

}  // namespace nerim::test::app
