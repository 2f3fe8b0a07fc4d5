// What the character manager draws on the recording Direct3D 9 fake, each race known by its own
// texture: the opaque characters by race, then the translucent ones, then the fading ones after
// every living one; and the pick, with one ray for spheres and boxes, preferring a character whose box
// the ray hits over a nearer one whose defending sphere alone it touches, and the living over a
// nearer dead one hit by its box.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "CharacterManagerTestBase.h"
#include "FakeD3D9.h"
#include "GraphicBase.h"

namespace nerim::test::characters {

class CharacterDrawOrderTest : public CharacterManagerTest {
 protected:
  // The textures a frame of the characters drew, in order, runs of one texture counted once.
  std::vector<std::string> DrawnTextures() {
    const size_t mark = world().fake()->DrawMark();
    Frame(true);
    std::vector<std::string> textures;
    const auto& draws = world().fake()->draws();
    for (size_t i = mark; i < draws.size(); ++i) {
      const std::string& texture = draws[i].texture;
      if (texture == "null") continue;
      if (textures.empty() || textures.back() != texture) textures.push_back(texture);
    }
    return textures;
  }
  // A character of the race made and drawn: the texture its frame brings first is the race's.
  CInstanceBase* CreateKnown(DWORD vid, DWORD race, LONG x, LONG y) {
    CInstanceBase* instance = Create(CharacterWorld::Monster(vid, race, x, y));
    std::string found;
    for (const std::string& texture : DrawnTextures())
      if (!raceOf_.count(texture)) found = texture;
    EXPECT_FALSE(found.empty()) << "race " << race << " has a texture of its own";
    raceOf_[found] = race;
    return instance;
  }
  std::map<std::string, DWORD> raceOf_;
};

TEST_F(CharacterDrawOrderTest, OpaqueByRaceThenTranslucentThenTheFading) {
  // Made in another order than they draw in.
  CreateKnown(2, kBossRace, 0, 0);
  CInstanceBase* translucent = CreateKnown(3, kMonsterRace, 100, 0);
  CreateKnown(4, kAggressiveRace, -100, 0);
  CreateKnown(5, kShopRace, 0, 100);
  ASSERT_EQ(raceOf_.size(), 4u);
  ASSERT_NE(translucent, nullptr);
  Frames(60);  // their fade-in over
  translucent->SetAlpha(0.5f);
  manager().DeleteInstanceByFade(5);
  ASSERT_TRUE(manager().IsDeadVID(5));

  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    std::vector<DWORD> races;
    for (const std::string& texture : DrawnTextures())
      races.push_back(raceOf_.count(texture) ? raceOf_[texture] : 0);
    EXPECT_EQ(races, (std::vector<DWORD>{kAggressiveRace, kBossRace, kMonsterRace, kShopRace}));
  }
}

TEST_F(CharacterDrawOrderTest, ABoxHitIsPickedOverANearerSphereOnlyHitAndTheLivingOverANearerDead) {
  const CRay saved = CGraphicBase::ms_Ray;
  const D3DXVECTOR3 savedOrigin = CGraphicBase::ms_vtPickRayOrig,
                    savedDirection = CGraphicBase::ms_vtPickRayDir;
  CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
      D3DXVECTOR3(-2000.0f, 0.0f, 100.0f), D3DXVECTOR3(0.0f, 0.0f, 100.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  // A player and, farther along x and a little aside, a larger monster. The ray (the same for the
  // spheres and the boxes) passes the player 25 units aside at 100 units up, inside its defending
  // sphere but beside its box, and goes through the monster's box.
  CInstanceBase* nearer = Create(CharacterWorld::Player(2, 100, 0));
  CInstanceBase* farther = Create(CharacterWorld::Monster(3, kAggressiveRace, 500, 20));
  ASSERT_NE(nearer, nullptr);
  ASSERT_NE(farther, nullptr);
  CGraphicBase::ms_Ray.start = D3DXVECTOR3(-2000.0f, -25.0f, 100.0f);
  CGraphicBase::ms_Ray.direction = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
  CGraphicBase::ms_vtPickRayOrig = CGraphicBase::ms_Ray.start;
  CGraphicBase::ms_vtPickRayDir = CGraphicBase::ms_Ray.direction;
  Frames(2);
  ASSERT_TRUE(nearer->IntersectDefendingSphere());
  ASSERT_FALSE(nearer->IntersectBoundingBox());
  ASSERT_TRUE(farther->IntersectBoundingBox());
  DWORD vid = 0;
  ASSERT_TRUE(manager().OLD_GetPickedInstanceVID(&vid));
  EXPECT_EQ(vid, 3u);

  // Without the farther one, the sphere's hit is enough.
  manager().DeleteInstance(3);
  Frames(2);
  ASSERT_TRUE(manager().OLD_GetPickedInstanceVID(&vid));
  EXPECT_EQ(vid, 2u);

  // A dead monster nearer than a living one, the ray through both boxes: the living one.
  manager().DeleteInstance(2);
  CInstanceBase* dead = Create(CharacterWorld::Monster(4, kAggressiveRace, 100, 20));
  ASSERT_NE(Create(CharacterWorld::Monster(5, kAggressiveRace, 500, 20)), nullptr);
  ASSERT_NE(dead, nullptr);
  dead->Die();
  Frames(2);
  ASSERT_TRUE(dead->IntersectBoundingBox());
  ASSERT_TRUE(manager().OLD_GetPickedInstanceVID(&vid));
  EXPECT_EQ(vid, 5u);
  // Alone, the dead one is not picked at all: the dead may not be picked.
  manager().DeleteInstance(5);
  Frames(2);
  EXPECT_FALSE(manager().OLD_GetPickedInstanceVID(&vid));
  CGraphicBase::ms_Ray = saved;
  CGraphicBase::ms_vtPickRayOrig = savedOrigin;
  CGraphicBase::ms_vtPickRayDir = savedDirection;
}

}  // namespace nerim::test::characters
