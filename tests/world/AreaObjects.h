// The objects of the area tests and where their files lie: a house of two models with motions, a
// "Blend" window, a lower level of detail and an attribute file (a floor and a box); a shed without
// any of those; a building in a "dungeon" folder named with backslashes; a tree; two effects (one
// endless, one that dies within a second) and a third property on the first effect's file; a loop
// of wind; a dungeon block of three models of 300, 100 and 200 vertices with an attribute file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/EffectScriptWriter.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"
#include "writers/SoundWriters.h"
#include "writers/WorldObjectWriters.h"

namespace nerim::test::area {

namespace w = nerim::test::world;

constexpr uint32_t kHouseCrc = 300, kShedCrc = 310, kCryptCrc = 320, kSparkCrc = 400, kFlashCrc = 410,
                   kSparkTwinCrc = 420, kOakCrc = 500, kWindCrc = 600, kBlockCrc = 700, kUnknownCrc = 999;

inline const std::string kZone = "d:/tolv work/zone/test/";
inline const std::string kHouseFile = kZone + "house.gr2";
inline const std::string kShedFile = kZone + "shed.gr2";
inline const std::string kCryptFile = "d:\\tolv work\\zone\\Dungeon\\crypt.gr2";
inline const std::string kCryptWritten = "d:/tolv work/zone/Dungeon/crypt.gr2";
inline const std::string kBlockFolder = "d:/tolv work/zone/block/";
inline const std::string kBlockFile = kBlockFolder + "block.gr2";
inline const std::string kEffects = "d:/tolv work/effect/test/";
inline const std::string kSparkFile = kEffects + "spark.mse";
inline const std::string kFlashFile = kEffects + "flash.mse";
inline const std::string kOakFile = "d:/tolv work/tree/test/oak.spt";
inline const std::string kWindFile = "sound/test/wind.wav";

constexpr float kGround = 1000.0f;
constexpr float kHouseFloor = 250.0f;  // the house's height floor, above its own origin
constexpr float kBlockFloor = 40.0f;

inline w::HouseModel TestHouse() {
  w::HouseModel house;
  house.textureFolder = kZone;
  return house;
}

inline w::HouseModel TestShed() {
  w::HouseModel shed;
  shed.textureFolder = kZone;
  shed.width = 200;
  shed.depth = 100;
  shed.height = 150;
  shed.motion = false;
  shed.blend = false;
  return shed;
}

// The dungeon block's models: the last one's box is the one its sphere comes from.
inline std::vector<w::DungeonModel> TestBlockModels() {
  return {{300, {-300, -300, 0}, {300, 300, 100}},
          {100, {-50, -50, 0}, {50, 50, 10}},
          {200, {-100, -100, 0}, {100, 100, 50}}};
}

inline w::AreaObject Object(uint32_t crc, float x, float y, std::vector<int> portals = {}) {
  w::AreaObject object;
  object.x = x;
  object.y = y;
  object.z = kGround;
  object.crc = crc;
  object.portals = std::move(portals);
  return object;
}

// Every property and file the objects need, on the map.
inline void AddTestObjects(w::MapBuilder& map) {
  map.properties["property/test/house.prb"] = w::BuildingProperty(kHouseCrc, "house", kHouseFile, 1);
  map.properties["property/test/shed.prb"] = w::BuildingProperty(kShedCrc, "shed", kShedFile);
  map.properties["property/test/crypt.prb"] = w::BuildingProperty(kCryptCrc, "crypt", kCryptFile);
  map.properties["property/test/spark.prb"] = w::EffectProperty(kSparkCrc, "spark", kSparkFile);
  map.properties["property/test/flash.prb"] = w::EffectProperty(kFlashCrc, "flash", kFlashFile);
  map.properties["property/test/spark2.prb"] = w::EffectProperty(kSparkTwinCrc, "spark again", kSparkFile);
  map.properties["property/test/oak.prb"] = w::TreeProperty(kOakCrc, kOakFile);
  map.properties["property/test/wind.prb"] =
      w::AmbienceProperty(kWindCrc, "wind", "LOOP", 0, 0, 0.25f, {kWindFile});
  map.properties["property/test/block.prb"] = w::DungeonBlockProperty(kBlockCrc, "block", kBlockFile);

  const w::HouseModel house = TestHouse();
  map.zoneFiles[kHouseFile] = gr2::WriteFile(w::HouseFile(house));
  map.zoneFiles[kZone + "house_lod_01.gr2"] = gr2::WriteFile(w::HouseLodFile(house));
  map.zoneFiles[kZone + "house.mdatr"] = attr::WriteFile(w::HouseAttributeFile(house, kHouseFloor));
  for (auto& [path, bytes] : w::HouseTextures(house)) map.zoneFiles[path] = bytes;
  map.zoneFiles[kShedFile] = gr2::WriteFile(w::HouseFile(TestShed()));
  map.zoneFiles[kCryptWritten] = gr2::WriteFile(w::HouseFile(TestShed()));

  map.zoneFiles[kBlockFile] = gr2::WriteFile(w::DungeonBlockFile(TestBlockModels(), kBlockFolder));
  for (auto& [path, bytes] : w::DungeonTextures(kBlockFolder)) map.zoneFiles[path] = bytes;
  w::HouseModel blockFootprint;
  blockFootprint.width = 200;
  blockFootprint.depth = 200;
  blockFootprint.height = 50;
  map.zoneFiles[kBlockFolder + "block.mdatr"] =
      attr::WriteFile(w::HouseAttributeFile(blockFootprint, kBlockFloor));

  map.zoneFiles[kOakFile] = spt::WriteFile(spt::SampleTree());
  for (auto& [path, bytes] : w::TreeTextures("d:/tolv work/tree/test/")) map.zoneFiles[path] = bytes;

  map.effectFiles[kSparkFile] = w::ToBytes(w::SparkEffectScript("spark.png", 2.0f, true));
  map.effectFiles[kFlashFile] = w::ToBytes(w::SparkEffectScript("flash.png", 0.5f, false));
  map.effectFiles[kEffects + "spark.png"] = WritePng(SolidImage(4, 4, 0xFFFF8000u));
  map.effectFiles[kEffects + "flash.png"] = WritePng(SolidImage(4, 4, 0xFF0080FFu));

  map.soundFiles[kWindFile] = WriteWavTone(WavTone{5.0, 220.0, 8000, 0.3});
}

}  // namespace nerim::test::area
