// The per-frame collections of the character shadow's receivers and of the see-through blockers, over
// scenes of doubles in the culling tree around a camera and a player: receivers by height data (the
// 101st only counted), blockers by four swept spheres (trees by the transparent-tree flag, building
// actors, things not beyond the camera's target, each once, farthest first), and receivers by
// collision data, which leave out what is already a blocker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../effects/FlyDoubles.h"
#include "AreaScene.h"
#include "AttributeInstance.h"
#include "OutdoorDrawingFake.h"

namespace outdoor_shadow_collections {

using nerim::test::ActorDouble;
using nerim::test::AreaScene;
using nerim::test::BoxDouble;
using nerim::test::outdoor_drawing::DrawingMap;

// A thing without collision data whose height data has a floor over a square (server orientation);
// its culling sphere is given.
class FloorDouble : public CGraphicThingInstance {
 public:
  FloorDouble(const D3DXVECTOR3& centre, float radius, float x0, float y0, float x1, float y1)
      : centre_(centre), radius_(radius), x0_(x0), y0_(y0), x1_(x1), y1_(y1) {
    SetPosition(centre);
    SetHeightInstance(&attribute_);
    RegisterBoundingSphere();
  }
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override {
    centre = centre_;
    radius = radius_;
    return true;
  }
  bool OnGetObjectHeight(float x, float y, float* height) override {
    if (x < x0_ || x > x1_ || y < y0_ || y > y1_) return false;
    *height = 0.0f;
    return true;
  }

 private:
  D3DXVECTOR3 centre_;
  float radius_;
  float x0_, y0_, x1_, y1_;
  CAttributeInstance attribute_;
};

// A box that answers as a tree.
class TreeDouble : public BoxDouble {
 public:
  using BoxDouble::BoxDouble;
  uint32_t GetType() const override { return ID_TREE; }
};

// The scene: the player at P, the camera 2000 south of it and 1000 up, looking at it.
class OutdoorShadowCollectionsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    CGraphicBase::SetEyeCamera(kEye.x, kEye.y, kEye.z, kPlayer.x, kPlayer.y, kPlayer.z, 0, 0, 1);
  }

  // The three collections in the frame update's order, the lists emptied first.
  void Collect(DrawingMap& map) {
    scene_.culling().Update();
    map.m_ShadowReceiverVector.clear();
    map.m_PCBlockerVector.clear();
    const float distance = CCameraManager::Instance().GetCurrentCamera()->GetDistance();
    map.__CollectShadowReceiver(kPlayer, CMapOutdoor::kShadowLightDirection);
    map.__CollectCollisionPCBlocker(kEye, kPlayer, distance);
    map.__CollectCollisionShadowReceiver(kPlayer, CMapOutdoor::kShadowLightDirection);
  }

  // A box of half size h around a point on the line of sight, t of the way from the eye to the player.
  static D3DXVECTOR3 OnSight(float t) { return kEye + (kPlayer - kEye) * t; }
  static std::unique_ptr<BoxDouble> BoxAt(const D3DXVECTOR3& c, float h = 50.0f) {
    return std::make_unique<BoxDouble>(c - D3DXVECTOR3(h, h, h), c + D3DXVECTOR3(h, h, h));
  }

  static inline const D3DXVECTOR3 kPlayer = D3DXVECTOR3(5000.0f, -5000.0f, 100.0f);
  static inline const D3DXVECTOR3 kEye = D3DXVECTOR3(5000.0f, -7000.0f, 1100.0f);
  AreaScene scene_;
};

TEST_F(OutdoorShadowCollectionsTest, ReceiversByHeightDataKeepAHundredAndCountTheRest) {
  DrawingMap map;
  std::vector<std::unique_ptr<FloorDouble>> floors;
  // 101 floors under the player (server orientation: y positive).
  const float px = kPlayer.x, py = -kPlayer.y;
  for (int i = 0; i < 101; ++i)
    floors.push_back(std::make_unique<FloorDouble>(kPlayer, 30.0f, px - 20, py - 20, px + 20, py + 20));
  // And one whose floor lies only two sun steps away (its sphere still reaches the player).
  const D3DXVECTOR3 step = CMapOutdoor::kShadowLightDirection * 2.0f;
  const float sx = px + step.x, sy = -(kPlayer.y + step.y);
  FloorDouble aside(kPlayer, 150.0f, sx - 5, sy - 5, sx + 5, sy + 5);
  Collect(map);
  EXPECT_EQ(map.GetShadowReceiverVector().size(), 100u) << "the 101st is only counted";
  for (const CGraphicObjectInstance* object : map.GetShadowReceiverVector())
    EXPECT_EQ(std::count(map.GetShadowReceiverVector().begin(), map.GetShadowReceiverVector().end(), object),
              1);
  EXPECT_TRUE(map.GetPCBlockerVector().empty());

  floors.resize(3);
  Collect(map);
  ASSERT_EQ(map.GetShadowReceiverVector().size(), 4u);
  EXPECT_NE(std::find(map.GetShadowReceiverVector().begin(), map.GetShadowReceiverVector().end(), &aside),
            map.GetShadowReceiverVector().end())
      << "the floor one sun step away";
}

TEST_F(OutdoorShadowCollectionsTest, BlockersAsATable) {
  struct Case {
    const char* name;
    bool transparentTree;
    // What stands in the scene, and which of them (by index) are blockers, in order.
    std::function<std::vector<std::unique_ptr<CGraphicObjectInstance>>()> make;
    std::vector<int> blockers;
  };
  const Case kCases[] = {
      {"a tree in the way, transparent trees on",
       true,
       [] {
         std::vector<std::unique_ptr<CGraphicObjectInstance>> v;
         const D3DXVECTOR3 c = OnSight(0.5f);
         v.push_back(std::make_unique<TreeDouble>(c - D3DXVECTOR3(50, 50, 50), c + D3DXVECTOR3(50, 50, 50)));
         return v;
       },
       {0}},
      {"a tree in the way, transparent trees off",
       false,
       [] {
         std::vector<std::unique_ptr<CGraphicObjectInstance>> v;
         const D3DXVECTOR3 c = OnSight(0.5f);
         v.push_back(std::make_unique<TreeDouble>(c - D3DXVECTOR3(50, 50, 50), c + D3DXVECTOR3(50, 50, 50)));
         return v;
       },
       {}},
      {"a building actor and an actor that is none",
       true,
       [] {
         std::vector<std::unique_ptr<CGraphicObjectInstance>> v;
         for (bool building : {true, false}) {
           auto actor = std::make_unique<ActorDouble>(OnSight(building ? 0.3f : 0.6f), 60.0f, 1);
           actor->building = building;
           CStaticCollisionData sphere;
           sphere.dwType = CStaticCollisionData::COLLISION_TYPE_SPHERE;
           sphere.v3Position = actor->GetPosition();
           sphere.fDimensions[0] = 60.0f;
           D3DXMATRIX identity;
           D3DXMatrixIdentity(&identity);
           actor->AddCollision(&sphere, &identity);
           v.push_back(std::move(actor));
         }
         return v;
       },
       {0}},
      {"things in the way farthest first; one at the middle, touched by every sphere, kept once",
       true,
       [] {
         std::vector<std::unique_ptr<CGraphicObjectInstance>> v;
         v.push_back(BoxAt(OnSight(0.2f)));
         v.push_back(BoxAt(OnSight(0.5f)));
         v.push_back(BoxAt(OnSight(0.8f)));
         return v;
       },
       {2, 1, 0}},
      {"a thing beyond the camera's target hides nothing",
       true,
       [] {
         std::vector<std::unique_ptr<CGraphicObjectInstance>> v;
         v.push_back(BoxAt(OnSight(1.1f), 150.0f));
         return v;
       },
       {}},
      {"a thing off the line of sight",
       true,
       [] {
         std::vector<std::unique_ptr<CGraphicObjectInstance>> v;
         v.push_back(BoxAt(OnSight(0.5f) + D3DXVECTOR3(1500, 0, 0)));
         return v;
       },
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DrawingMap map;
    map.SetTransparentTree(c.transparentTree);
    const std::vector<std::unique_ptr<CGraphicObjectInstance>> objects = c.make();
    Collect(map);
    std::vector<const CGraphicObjectInstance*> expected;
    for (int i : c.blockers) expected.push_back(objects[size_t(i)].get());
    EXPECT_EQ(std::vector<const CGraphicObjectInstance*>(map.GetPCBlockerVector().begin(),
                                                         map.GetPCBlockerVector().end()),
              expected);
  }
}

// A box around the player is both in the way and in the sun's sweep from the player: the blockers
// are collected first, and the collision receivers leave it out.
TEST_F(OutdoorShadowCollectionsTest, AnObjectThatBlocksIsNoCollisionReceiver) {
  DrawingMap map;
  std::unique_ptr<BoxDouble> around = BoxAt(kPlayer, 120.0f);
  // Beside the player toward the sun only: a receiver by collision data.
  std::unique_ptr<BoxDouble> sunward =
      BoxAt(kPlayer + CMapOutdoor::kShadowLightDirection * 1.5f + D3DXVECTOR3(0, 0, 0), 20.0f);
  Collect(map);
  EXPECT_EQ(map.GetPCBlockerVector(), (std::vector<CGraphicObjectInstance*>{around.get()}));
  EXPECT_EQ(map.GetShadowReceiverVector(), (std::vector<CGraphicObjectInstance*>{sunward.get()}));
}

}  // namespace outdoor_shadow_collections
