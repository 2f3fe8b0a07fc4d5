// The ground items' test world: the characters' world with the real CPythonItem over it, the sound
// engine on its null backend with a WAV file for every default sound, the drop effect's script, and
// an item table of our own (models by ItemModelFiles: thinnest on x, on y, on z, and equal on x and
// y; icons) with a range item and 60001. GroundItemsSessionTest adds the fake game server and a map
// whose east half is a plane rising at 20 degrees beside its flat west half.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PythonItem.h"
#include "SoundEngine.h"
#include "characters/CharacterSessionFixture.h"

namespace nerim::test::items {

// The table's items.
inline constexpr DWORD kSword = 1001;       // weapon; thinnest on x
inline constexpr DWORD kArmour = 1002;      // body armour; thinnest on y
inline constexpr DWORD kBow = 1003;         // bow; thinnest on z
inline constexpr DWORD kRing = 1004;        // neck armour; equal on x and y
inline constexpr DWORD kArrow = 1005;       // arrow
inline constexpr DWORD kQuiver = 1006;      // quiver
inline constexpr DWORD kHelmet = 1007;      // head armour
inline constexpr DWORD kEarring = 1008;     // ear armour
inline constexpr DWORD kPotion = 1009;      // potion
inline constexpr DWORD kFastPotion = 1010;  // potion without delay
inline constexpr DWORD kTalisman = 1011;    // talisman
inline constexpr DWORD kAbilityUp = 1012;   // ability-up
inline constexpr DWORD kScroll = 1013;      // another use item
inline constexpr DWORD kStone = 1014;       // material
inline constexpr DWORD kRangeFirst = 2000;  // a range item: 2000 to 2009
inline constexpr DWORD kFallback = 60001;   // the item module's fallback
inline constexpr DWORD kUnknown = 4242;     // not in the table

// What fn writes to the log (standard output and error).
inline std::string Traced(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  std::string out = testing::internal::GetCapturedStdout();
  return out + testing::internal::GetCapturedStderr();
}

// The model's extents (x, y, z) of an item.
D3DXVECTOR3 ModelExtents(DWORD vnum);
// Every item of the table, in vnum order.
std::vector<DWORD> TableItems();

// The ground items' part of a characters' world: files, table, sound engine and the manager.
class GroundItemsParts {
 public:
  explicit GroundItemsParts(characters::CharacterWorld& world);
  ~GroundItemsParts();

  CPythonItem& items() { return *items_; }
  SoundEngine& sound() { return *sound_; }
  // The 3D voices playing the file.
  int Playing3D(const std::string& file);
  // Whether a 2D voice of the file plays.
  bool Playing2D(const std::string& file);
  // A new sound engine in place of the old: no voice plays.
  void RenewSound();

 private:
  std::unique_ptr<SoundEngine> sound_;
  std::unique_ptr<CPythonItem> items_;
};

// Both fixtures start with a view frustum that holds every place (its planes all zero), as no frame
// built one; a test of what is in sight builds its own from a camera.
class GroundItemsTest : public characters::CharacterManagerTest {
 public:
  void SetUp() override;
  void TearDown() override;
  CPythonItem& items() { return parts_->items(); }
  GroundItemsParts& parts() { return *parts_; }

 private:
  std::unique_ptr<GroundItemsParts> parts_;
};

class GroundItemsSessionTest : public characters::CharacterSessionTest {
 public:
  // The map's flat west half ends (and the slope begins) at x = kSlopeX.
  static constexpr float kSlopeX = 12800.0f;
  static constexpr float kSlopeDegrees = 20.0f;

  characters::CharacterWorld::Options WorldOptions() override;
  void SetUp() override;
  void TearDown() override;

  // A frame of the session's and the ground items' update with the cursor.
  void ItemFrame(uint32_t ms);
  CPythonItem& items() { return parts_->items(); }
  GroundItemsParts& parts() { return *parts_; }
  POINT cursor{0, 0};

 private:
  std::unique_ptr<GroundItemsParts> parts_;
};

}  // namespace nerim::test::items
