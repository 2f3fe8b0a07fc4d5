// Maps for outdoor_map_fuzz (outdoor_map_input.h): the one-cell map's own files, settings with keys
// left out, map sizes and view radii out of range, texture sets with and without their prefix, an
// environment in the map folder, a parent map, and area properties of the wrong kind.
#include <string>

#include "FuzzSeeds.h"
#include "outdoor_map_input.h"
#include "writers/WorldFileWriters.h"

namespace {

namespace w = nerim::test::world;
namespace outdoor = nerim::fuzz::outdoor;

w::MapSettingFile FuzzSetting() {
  w::MapSettingFile setting;
  setting.viewRadius = "64";
  setting.mapSize = "1 1";
  setting.textureSet = "textureset\\fz.txt";
  return setting;
}

std::vector<uint8_t> Map(const w::MapPropertyFile& property, const w::MapSettingFile& setting,
                         const w::AreaPropertyFile& area) {
  const std::string files[outdoor::kFiles] = {w::WriteMapProperty(property), w::WriteMapSetting(setting),
                                            w::WriteAreaProperty(area)};
  return outdoor::Join(files);
}

}  // namespace

NERIM_FUZZ_SEEDS(outdoor_map_fuzz) {
  const w::MapPropertyFile property;
  const w::AreaPropertyFile area;
  seeds.Add("the map's own files", Map(property, FuzzSetting(), area));

  w::MapSettingFile setting = FuzzSetting();
  setting.mapSize = "3 2";
  setting.basePosition = "25600 51200";
  setting.environment = "fz.msenv";
  setting.terrainVisible = "0";
  seeds.Add("more cells than the map has, every key", Map(property, setting, area));
  setting = FuzzSetting();
  setting.viewRadius = "1024";
  setting.textureSet = "fz.txt";
  seeds.Add("the widest view, the set without its prefix", Map(property, setting, area));
  setting = FuzzSetting();
  setting.mapSize = "0 4";
  setting.viewRadius = "7";
  seeds.Add("a size out of range", Map(property, setting, area));
  setting = FuzzSetting();
  setting.heightScale.reset();
  seeds.Add("no height scale", Map(property, setting, area));
  setting = FuzzSetting();
  setting.environment = "";
  setting.heightScale = "-1e30";
  seeds.Add("an empty environment, a huge negative scale", Map(property, setting, area));

  w::MapPropertyFile parent;
  parent.parentMapName = "fz";
  seeds.Add("a parent map", Map(parent, FuzzSetting(), area));
  w::AreaPropertyFile wrong;
  wrong.scriptType = "AreaData";
  seeds.Add("an area property of another kind", Map(property, FuzzSetting(), wrong));
  wrong = w::AreaPropertyFile{};
  wrong.areaName.reset();
  seeds.Add("an area without a name", Map(property, FuzzSetting(), wrong));
}
