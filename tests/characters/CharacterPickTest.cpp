// The character manager's pick each frame, along a ray set by hand through characters standing in a
// row: the living before the dead whatever the distance, the nearest to the eye among equals, the
// player's own character only when nothing else is hit, and the select ring leaving the old pick for
// the new one.
#include <gtest/gtest.h>

#include <algorithm>

#include "CameraManager.h"
#include "CharacterManagerTestBase.h"
#include "GraphicBase.h"

namespace nerim::test::characters {

class CharacterPickTest : public CharacterManagerTest {
 protected:
  void SetUp() override {
    CharacterManagerTest::SetUp();
    saved_ = CGraphicBase::ms_Ray;
    // The eye far down the x axis; the ray along x through everyone's defending sphere on the row
    // (the player's at 100 units up, the larger monsters' at 150).
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(-2000.0f, 0.0f, 100.0f), D3DXVECTOR3(0.0f, 0.0f, 100.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    AimAt(0.0f);
  }
  void TearDown() override {
    CGraphicBase::ms_Ray = saved_;
    CharacterManagerTest::TearDown();
  }
  // A ray along x 120 units up, passing `offset` units beside the row.
  static void AimAt(float offset) {
    CGraphicBase::ms_Ray.start = D3DXVECTOR3(-2000.0f, offset, 120.0f);
    CGraphicBase::ms_Ray.direction = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
  }
  DWORD Picked() {
    DWORD vid = 0;
    return manager().OLD_GetPickedInstanceVID(&vid) ? vid : 0;
  }
  int Rings(CInstanceBase* instance) {
    const std::vector<int> types = world().AttachedEffectTypes(*instance);
    return static_cast<int>(std::count(types.begin(), types.end(), CInstanceBase::EFFECT_SELECT));
  }

  CRay saved_;
};

TEST_F(CharacterPickTest, TheLivingNearestIsPickedAndTheRingFollowsIt) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, -300, 0));
  ASSERT_NE(main, nullptr);
  Frames(2);
  EXPECT_EQ(Picked(), 1u) << "the player's own character when it is the only one hit";

  CInstanceBase* dead = Create(CharacterWorld::Monster(2, kMonsterRace, 100, 0));
  CInstanceBase* far = Create(CharacterWorld::Monster(3, kMonsterRace, 400, 0));
  CInstanceBase* farther = Create(CharacterWorld::Monster(4, kMonsterRace, 700, 0));
  Frames(2);
  EXPECT_EQ(Picked(), 2u) << "the nearest to the eye; the player's own only when alone";
  EXPECT_EQ(Rings(dead), 1);

  dead->Die();
  Frames(2);
  EXPECT_EQ(Picked(), 3u) << "a living character over a nearer dead one";
  EXPECT_EQ(Rings(dead), 0) << "the ring left the old pick";
  EXPECT_EQ(Rings(far), 1);
  EXPECT_EQ(Rings(farther), 0);

  // Beside the row: nothing is hit, nothing picked, no ring.
  AimAt(5000.0f);
  Frames(2);
  EXPECT_EQ(Picked(), 0u);
  EXPECT_EQ(Rings(far), 0);
}

}  // namespace nerim::test::characters
