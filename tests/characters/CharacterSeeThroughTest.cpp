// A building actor between the camera and the main character, on the small map with the real
// background and character manager, frames in the application's order (the background's update
// collects the see-through blockers, the characters' update ends fades, then the blockers' pass): a
// building removed by fade while it blocks the view leaves the lists in the frame it is freed.
#include <gtest/gtest.h>

#include <algorithm>

#include "CameraManager.h"
#include "CharacterManagerTestBase.h"
#include "CharacterTestBase.h"
#include "CullingManager.h"
#include "PythonBackground.h"
#include "Screen.h"

namespace nerim::test::characters {

class CharacterSeeThroughTest : public CharacterManagerTest {
 protected:
  CharacterWorld::Options WorldOptions() override {
    CharacterWorld::Options options;
    options.map = SmallCharacterMap();
    options.warpX = 12800;
    options.warpY = 12800;
    return options;
  }

  // One frame of the game's: the clock, the scene tree, the world around the main character, the
  // characters; then the see-through pass. Answers whether the object was a blocker after the
  // world's update.
  bool GameFrame(CInstanceBase& main, const CGraphicObjectInstance* object) {
    world().Advance(17);
    CCullingManager::Instance().Update();
    const D3DXVECTOR3 at = main.NEW_GetCurPixelPositionRef();
    world().background().Update(at.x, at.y, at.z);
    const bool collected = IsBlocker(object);
    manager().Update();
    manager().Deform();
    EXPECT_TRUE(CScreen::Begin());
    world().background().RenderPCBlocker();
    CScreen::End();
    return collected;
  }
  bool IsBlocker(const CGraphicObjectInstance* object) {
    const auto& blockers = world().background().GetMapOutdoorRef().GetPCBlockerVector();
    return std::find(blockers.begin(), blockers.end(), object) != blockers.end();
  }
};

TEST_F(CharacterSeeThroughTest, ABuildingRemovedByFadeWhileItBlocksTheViewLeavesTheBlockers) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 5000, 5000));
  CInstanceBase::SCreateData data = CharacterWorld::Monster(2, kMonsterRace, 5000, 4400);
  data.m_bType = CActorInstance::TYPE_BUILDING;
  CInstanceBase* building = Create(data);
  ASSERT_TRUE(main && building);
  ASSERT_TRUE(building->IsBuilding());
  Frame();  // both stand where they were made
  // Its walls: a sphere where it stands (the fixture's race has no collision data of its own).
  CActorInstance& actor = building->GetGraphicThingInstanceRef();
  CStaticCollisionData walls;
  walls.dwType = CStaticCollisionData::COLLISION_TYPE_SPHERE;
  walls.v3Position = actor.GetPosition();
  walls.fDimensions[0] = 150.0f;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  actor.AddCollision(&walls, &identity);
  // The camera 2000 behind the main character (world y is the server's negated) and 1000 above it.
  const D3DXVECTOR3 target = main->GetGraphicThingInstanceRef().GetPosition();
  world().cameras().GetCurrentCamera()->SetViewParams(target + D3DXVECTOR3(0.0f, 2000.0f, 1000.0f), target,
                                                      D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  const CGraphicObjectInstance* object = &actor;
  ASSERT_TRUE(GameFrame(*main, object)) << "the building stands in the view";

  manager().DeleteInstanceByFade(2);
  ASSERT_TRUE(manager().IsDeadVID(2));
  bool collectedAsItWent = false;
  for (int frame = 0; frame < 1000 && manager().IsDeadVID(2); ++frame) {
    collectedAsItWent = GameFrame(*main, object);
    if (!manager().IsDeadVID(2)) {
      SCOPED_TRACE("the frame its fade ended");
      EXPECT_FALSE(IsBlocker(object));
    }
  }
  ASSERT_FALSE(manager().IsDeadVID(2)) << "the fade ends";
  EXPECT_TRUE(collectedAsItWent) << "the world's update took it as a blocker in the frame it was freed";
  GameFrame(*main, object);
  EXPECT_FALSE(IsBlocker(object));
}

}  // namespace nerim::test::characters
