// The scene of the map manager, the background and the snow: the area scene without its forest and
// property manager (the background owns its own), the terrain path put back afterwards, and small
// maps written as loose files with their atlas. The environment set of the maps here: fog from 1800
// to 11600 in a known colour and the background light on, unless a test writes another.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AreaScene.h"
#include "TerrainPatch.h"
#include "writers/MapBuilder.h"
#include "writers/WorldFileWriters.h"

namespace nerim::test::background {

namespace w = nerim::test::world;

inline w::MsenvFile FoggedEnvironment(bool reserved = true) {
  w::MsenvFile env;
  env.reserved = reserved;
  w::MsenvLight light;
  light.enable = true;
  light.diffuse = w::Rgba{0.9f, 0.8f, 0.7f, 1.0f};
  env.background = light;
  w::MsenvFile::Fog fog;
  fog.enable = true;
  fog.nearDistance = 1800.0f;
  fog.farDistance = 11600.0f;
  fog.color = w::Rgba{0.25f, 0.5f, 0.75f, 1.0f};
  env.fog = fog;
  return env;
}

// A flat map of cellsX x cellsY cells at the base, raw height 2000 (world 1000) with a 10-unit
// slope along x, so heights name the position.
inline w::MapBuilder SmallMap(const std::string& name, uint32_t baseX = 0, uint32_t baseY = 0, int cellsX = 1,
                              int cellsY = 1) {
  w::MapBuilder map(name, cellsX, cellsY);
  map.baseX = baseX;
  map.baseY = baseY;
  map.heightScale = 0.5f;
  map.pictures = w::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  map.height = [](double x, double) { return 2000.0 + x / 100.0; };
  map.environment = FoggedEnvironment();
  return map;
}

class BackgroundScene : public AreaScene {
 public:
  BackgroundScene() : AreaScene(false), softwarePatches_(CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE) {}
  ~BackgroundScene() { CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = softwarePatches_; }

  // The maps' folders, texture sets and objects as loose files, and "AtlasInfo.txt" of their lines.
  bool InstallMaps(const std::vector<w::MapBuilder>& maps) {
    std::vector<w::AtlasEntry> atlas;
    for (const w::MapBuilder& map : maps) {
      if (!map.WriteToFolder(dir().path()) || !map.WriteTextureSetToFolder(dir().path()) ||
          !map.WriteObjectsToFolder(dir().path()))
        return false;
      atlas.push_back(map.Atlas());
    }
    return WriteFile("AtlasInfo.txt", w::WriteAtlasInfo(atlas));
  }

  bool WriteFile(const std::string& path, const std::string& text) {
    return w::MapBuilder::WriteFilesToFolder(dir().path(), {{path, w::ToBytes(text)}});
  }

 private:
  bool softwarePatches_;
};

}  // namespace nerim::test::background
