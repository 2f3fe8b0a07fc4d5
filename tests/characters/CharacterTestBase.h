// The characters room's base: a CharacterWorld per test (with the small map when a test asks for it)
// and helpers to read what a character shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "InstanceBase.h"
#include "MotionKey.h"
#include "characters/CharacterWorld.h"
#include "writers/MapBuilder.h"

namespace nerim::test::characters {

// The small map: one cell at the atlas base (0, 0), heights rising with x (world height
// 1000 + x / 200), water where `water` says (raw level 2400, world 1200) and blocked squares where
// `blocked` says (attribute bit 1).
inline world::MapBuilder SmallCharacterMap(std::function<bool(double, double)> water = {},
                                           std::function<bool(double, double)> blocked = {},
                                           const std::string& name = "character_map") {
  world::MapBuilder map(name, 1, 1);
  map.heightScale = 0.5f;
  map.pictures = world::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  map.height = [](double x, double) { return 2000.0 + x / 100.0; };
  if (water)
    map.water = [water](double x, double y) -> std::optional<int32_t> {
      if (water(x, y)) return 2400;
      return std::nullopt;
    };
  if (blocked)
    map.attribute = [water, blocked](double x, double y) -> uint8_t {
      uint8_t bits = 0;
      if (blocked(x, y)) bits |= 1;
      if (water && water(x, y)) bits |= 2;
      return bits;
    };
  else if (water)
    map.attribute = [water](double x, double y) -> uint8_t { return water(x, y) ? 2 : 0; };
  return map;
}

inline float SmallMapHeight(float x) {
  return 1000.0f + x / 200.0f;
}

class CharacterTest : public ::testing::Test {
 protected:
  void SetUp() override { world_ = std::make_unique<CharacterWorld>(WorldOptions()); }
  void TearDown() override { world_.reset(); }
  virtual CharacterWorld::Options WorldOptions() { return {}; }

  CharacterWorld& world() { return *world_; }
  CInstanceBase* Create(const CInstanceBase::SCreateData& data) {
    CInstanceBase* instance = world_->Create(data);
    EXPECT_NE(instance, nullptr) << "race " << data.m_dwRace;
    return instance;
  }
  // The main character: created with the main flag.
  CInstanceBase* CreateMain(CInstanceBase::SCreateData data) {
    data.m_isMain = true;
    return Create(data);
  }

  static WORD MotionIndex(CInstanceBase& instance) {
    return GetMotionIndexOfKey(instance.GetGraphicThingInstanceRef().GetCurrentMotionNode().dwMotionKey);
  }
  std::vector<int> Effects(CInstanceBase& instance) { return world_->AttachedEffectTypes(instance); }
  static bool Contains(const std::vector<int>& types, int type) {
    return std::find(types.begin(), types.end(), type) != types.end();
  }
  static int Count(const std::vector<int>& types, int type) {
    return static_cast<int>(std::count(types.begin(), types.end(), type));
  }
  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  // The traces of a call.
  static std::string Traced(const std::function<void()>& call) {
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
  }

  std::unique_ptr<CharacterWorld> world_;
};

// The same with the small map loaded, warped to its middle.
class CharacterMapTest : public CharacterTest {
 protected:
  CharacterWorld::Options WorldOptions() override {
    CharacterWorld::Options options;
    options.map = Map();
    options.warpX = 12800;
    options.warpY = 12800;
    return options;
  }
  virtual world::MapBuilder Map() { return SmallCharacterMap(); }
};

}  // namespace nerim::test::characters
