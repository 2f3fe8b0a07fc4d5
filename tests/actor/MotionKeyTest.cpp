// Motion keys, the index groups the actor tests, the names the chr module registers, and times as
// frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "MotionKey.h"

namespace {

TEST(MotionKeyTest, KeysHoldModeIndexAndVariant) {
  struct Case {
    uint16_t mode, index;
    uint8_t variant;
    MOTION_KEY key;
  };
  const Case kCases[] = {
      {MOTION_MODE_TWOHAND_SWORD, MOTION_COMBO_ATTACK_1, 2, 0x03000E02u},
      {MOTION_MODE_GENERAL, MOTION_WAIT, 0, 0x01000100u},
      {MOTION_MODE_WEDDING_DRESS, MOTION_JOY, 255, 0x10015FFFu},
      // The index takes sixteen bits: no index reaches into the mode or the variant.
      {255, 0xFFFF, 0, 0xFFFFFF00u},
      {0, 0xFFFF, 0xFF, 0x00FFFFFFu},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(MakeMotionKey(c.mode, c.index, c.variant), c.key);
    EXPECT_EQ(GetMotionModeOfKey(c.key), c.mode);
    EXPECT_EQ(GetMotionIndexOfKey(c.key), c.index);
    EXPECT_EQ(GetMotionVariantOfKey(c.key), c.variant);
  }
}

TEST(MotionKeyTest, IndexGroups) {
  // Each group's members, everything else in 0..400 being outside it.
  struct Group {
    const char* name;
    bool (*test)(uint32_t);
    std::set<uint32_t> members;
  };
  auto range = [](uint32_t first, uint32_t last, std::set<uint32_t> set = {}) {
    for (uint32_t i = first; i <= last; ++i) set.insert(i);
    return set;
  };
  const Group kGroups[] = {
      {"skill", IsSkillMotionIndex, range(50, 304, range(33, 41))},
      {"fishing", IsFishingMotionIndex, range(26, 31)},
      {"fishing hold", IsFishingHoldMotionIndex, {27, 29}},
      {"act emotion", IsActEmotionMotionIndex, range(309, 316)},
      {"locked", IsLockedMotionIndex,
       range(13, 21, range(26, 31, range(33, 41, range(306, 324, range(326, 331, range(343, 351))))))},
      {"end stop", IsEndStopMotionIndex, {6, 9, 11, 23, 24}},
      {"stand up", IsStandUpMotionIndex, {7, 10}},
  };
  for (const Group& group : kGroups) {
    SCOPED_TRACE(group.name);
    std::set<uint32_t> found;
    for (uint32_t i = 0; i <= 400; ++i)
      if (group.test(i)) found.insert(i);
    EXPECT_EQ(found, group.members);
  }
  EXPECT_FALSE(IsLockedMotionIndex(MOTION_DIG));
}

TEST(MotionKeyTest, TheChrModuleNamesEveryModeAndIndexOnce) {
  // Names follow the two prefixes, values are those of the enumerations (spot checks), nothing twice.
  std::set<std::string> names;
  std::set<uint32_t> modes, motions;
  for (const SMotionConstant& c : g_aMotionModeConstants) {
    EXPECT_EQ(std::string(c.name).rfind("MOTION_MODE_", 0), 0u) << c.name;
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_TRUE(modes.insert(c.value).second) << c.name;
  }
  for (const SMotionConstant& c : g_aMotionConstants) {
    EXPECT_EQ(std::string(c.name).rfind("MOTION_", 0), 0u) << c.name;
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_TRUE(motions.insert(c.value).second) << c.name;
  }
  EXPECT_EQ(modes, (std::set<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  std::set<uint32_t> expected;
  for (uint32_t i = 0; i <= 32; ++i) expected.insert(i);
  expected.insert(50);
  for (uint32_t i = 306; i <= 331; ++i) expected.insert(i);
  for (uint32_t i = 343; i <= 351; ++i) expected.insert(i);
  EXPECT_EQ(motions, expected);
  const std::pair<const char*, uint32_t> kSpots[] = {
      {"MOTION_MODE_HORSE_BOW", 13},  {"MOTION_STOP", 32},
      {"MOTION_SKILL", 50},           {"MOTION_DIG", 325},
      {"MOTION_KISS_WITH_SURA", 311}, {"MOTION_SLAP_HURT_WITH_SHAMAN", 324},
      {"MOTION_CHEERUP", 349}};
  for (const auto& [name, value] : kSpots) {
    bool seen = false;
    for (const SMotionConstant& c : g_aMotionModeConstants)
      seen = seen || (name == std::string(c.name) && c.value == value);
    for (const SMotionConstant& c : g_aMotionConstants)
      seen = seen || (name == std::string(c.name) && c.value == value);
    EXPECT_TRUE(seen) << name;
  }
}

TEST(MotionKeyTest, TimesBecomeFrames) {
  struct Case {
    float seconds;
    uint32_t frame;
  };
  const Case kCases[] = {
      {0.5f, 30},
      // A motion of 1 s played at twice its speed.
      {1.0f / 2.0f, 30},
      // Times written in decimal land on their frame, not one before it.
      {0.35f, 21},
      {0.1f, 6},
      {2.2f, 132},
      {1.0f, 60},
      {0.999f, 59},
      {1.0f / 60.0f, 1},
      {0.0f, 0},
      // Times from files before the start, not numbers, or beyond a 32-bit frame.
      {-0.5f, 0},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::nanf(""), 0},
      {1e12f, 0xFFFFFFFFu},
      {std::numeric_limits<float>::infinity(), 0xFFFFFFFFu},
  };
  for (const Case& c : kCases) EXPECT_EQ(GameTimeToFrame(c.seconds), c.frame) << c.seconds;
}

}  // namespace
