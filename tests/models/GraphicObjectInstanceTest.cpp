// The scene object base: the render gates, the transform and its two resets, the culling node kept
// in step with the object, collision instances built from shapes, height and portals.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AttributeInstance.h"
#include "CullingManager.h"
#include "SceneTestObjects.h"
#include "SpherePack.h"

namespace {

using nerim::test::scene::TestObject;

CStaticCollisionData GraphicObjectInstanceSphere(float x, float radius) {
  CStaticCollisionData shape;
  shape.dwType = CStaticCollisionData::COLLISION_TYPE_SPHERE;
  shape.v3Position = D3DXVECTOR3(x, 0.0f, 0.0f);
  shape.fDimensions[0] = radius;
  return shape;
}

CDynamicSphereInstance GraphicObjectInstanceMoving(D3DXVECTOR3 last, D3DXVECTOR3 current, float radius) {
  CDynamicSphereInstance sphere;
  sphere.v3LastPosition = last;
  sphere.v3Position = current;
  sphere.fRadius = radius;
  return sphere;
}

TEST(GraphicObjectInstanceTest, PassesRunOnlyThroughTheGates) {
  struct Case {
    const char* name;
    bool hide;
    bool alwaysHidden;
    bool drawn;
  };
  const Case kCases[] = {
      {"shown", false, false, true},
      {"hidden", true, false, false},
      {"always hidden while shown", false, true, false},
      {"hidden and always hidden", true, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestObject object;
    if (c.hide) object.Hide();
    if (c.alwaysHidden) object.ApplyAlwaysHidden();
    EXPECT_EQ(object.isShow(), c.drawn);
    EXPECT_EQ(object.Render(), c.drawn);
    object.BlendRender();
    object.RenderToShadowMap();
    object.RenderShadow();
    object.RenderPCBlocker();
    object.Deform();
    object.Update();
    const int expected = c.drawn ? 1 : 0;
    EXPECT_EQ(object.renders, expected);
    EXPECT_EQ(object.blendRenders, expected);
    EXPECT_EQ(object.shadowMapRenders, expected);
    EXPECT_EQ(object.shadowRenders, expected);
    EXPECT_EQ(object.blockerRenders, expected);
    EXPECT_EQ(object.deforms, expected);
    EXPECT_EQ(object.updates, 1) << "the update is not gated";
  }
  TestObject object;
  object.ApplyAlwaysHidden();
  object.ReleaseAlwaysHidden();
  EXPECT_TRUE(object.isShow());
}

TEST(GraphicObjectInstanceTest, TransformAndTheTwoResets) {
  TestObject object;
  object.SetRotation(30.0f);
  EXPECT_EQ(object.GetYaw(), 0.0f);
  EXPECT_EQ(object.GetPitch(), 0.0f);
  EXPECT_EQ(object.GetRoll(), 30.0f);
  object.SetRotation(10.0f, 20.0f, 90.0f);
  D3DXQUATERNION identity(0.0f, 0.0f, 0.0f, 1.0f);
  object.SetRotationQuaternion(identity);
  EXPECT_EQ(object.GetYaw(), 10.0f) << "a quaternion leaves the stored angles";
  EXPECT_EQ(object.GetRoll(), 90.0f);

  // Scale, then a quarter turn about z, then the position: (1, 0, 0) goes to (0, 2, 0) + position.
  object.SetRotation(90.0f);
  object.SetScaleWorld(2.0f, 3.0f, 4.0f);
  object.SetPosition(100.0f, 200.0f, 300.0f);
  object.Transform();
  D3DXVECTOR3 out;
  const D3DXVECTOR3 unitX(1.0f, 0.0f, 0.0f);
  D3DXVec3TransformCoord(&out, &unitX, object.GetTransform());
  EXPECT_NEAR(out.x, 100.0f, 1e-4f);
  EXPECT_NEAR(out.y, 202.0f, 1e-4f);
  EXPECT_NEAR(out.z, 300.0f, 1e-4f);
  object.SetPosition(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(object.GetTransform()->_41, 100.0f) << "nothing is recomputed until Transform";

  // Clear resets the angles but keeps the rotation matrix: the next Transform still turns.
  object.ApplyAlwaysHidden();
  object.Hide();
  object.SetPortal(3, 7);
  object.Clear();
  EXPECT_EQ(object.clears, 1);
  EXPECT_EQ(object.GetRoll(), 0.0f);
  EXPECT_TRUE(object.IsShown());
  EXPECT_TRUE(object.IsAlwaysHidden()) << "Clear leaves always-hidden";
  EXPECT_EQ(object.GetPortal(3), 0);
  EXPECT_EQ(object.GetScale(), D3DXVECTOR3(1.0f, 1.0f, 1.0f));
  object.Transform();
  D3DXVec3TransformCoord(&out, &unitX, object.GetTransform());
  EXPECT_NEAR(out.x, 0.0f, 1e-4f);
  EXPECT_NEAR(out.y, 1.0f, 1e-4f);

  // Initialize resets both.
  object.Initialize();
  EXPECT_FALSE(object.IsAlwaysHidden());
  object.Transform();
  D3DXVec3TransformCoord(&out, &unitX, object.GetTransform());
  EXPECT_NEAR(out.x, 1.0f, 1e-6f);
  EXPECT_NEAR(out.y, 0.0f, 1e-6f);
}

TEST(GraphicObjectInstanceTest, Portals) {
  TestObject object;
  object.SetPortal(0, 5);
  object.SetPortal(7, 255);
  object.SetPortal(8, 9);
  EXPECT_EQ(object.GetPortal(0), 5);
  EXPECT_EQ(object.GetPortal(7), 255);
  EXPECT_EQ(object.GetPortal(8), 0);
  EXPECT_EQ(object.GetPortal(100000), 0);
  object.Initialize();
  EXPECT_EQ(object.GetPortal(7), 0);
}

TEST(GraphicObjectInstanceTest, CollisionInstancesFromShapes) {
  TestObject object;
  object.SetPosition(1000.0f, 0.0f, 0.0f);
  object.Transform();
  CStaticCollisionData box;
  box.dwType = CStaticCollisionData::COLLISION_TYPE_BOX;  // builds nothing
  const std::vector<CStaticCollisionData> shapes = {GraphicObjectInstanceSphere(0.0f, 50.0f), box,
                                                    GraphicObjectInstanceSphere(300.0f, 50.0f)};
  object.UpdateCollisionData(&shapes);
  ASSERT_EQ(object.GetCollisionInstanceCount(), 2u);
  EXPECT_EQ(object.GetCollisionInstanceData(2), nullptr);

  // In world space, under the object's matrix; the first blocking instance answers.
  // An oblique approach: a head-on one has no sideways push.
  const CDynamicSphereInstance intoSecond = GraphicObjectInstanceMoving({1400, 30, 0}, {1340, 10, 0}, 5.0f);
  EXPECT_TRUE(object.CollisionDynamicSphere(intoSecond));
  EXPECT_TRUE(object.MovementCollisionDynamicSphere(intoSecond));
  const D3DXVECTOR3 adjust = object.GetCollisionMovementAdjust(intoSecond);
  EXPECT_EQ(adjust, object.GetCollisionInstanceData(1)->OnGetCollisionMovementAdjust(intoSecond));
  EXPECT_NE(adjust, D3DXVECTOR3(0.0f, 0.0f, 0.0f));

  const CDynamicSphereInstance farAway = GraphicObjectInstanceMoving({0, 0, 0}, {10, 0, 0}, 5.0f);
  EXPECT_FALSE(object.CollisionDynamicSphere(farAway));
  EXPECT_EQ(object.GetCollisionMovementAdjust(farAway), D3DXVECTOR3(0.0f, 0.0f, 0.0f));

  // The instances go back to their pool on a new set of shapes, and stay through Clear.
  const std::vector<CStaticCollisionData> one = {GraphicObjectInstanceSphere(0.0f, 10.0f)};
  object.UpdateCollisionData(&one);
  ASSERT_EQ(object.GetCollisionInstanceCount(), 1u);
  EXPECT_FALSE(object.CollisionDynamicSphere(intoSecond));
  object.Clear();
  EXPECT_EQ(object.GetCollisionInstanceCount(), 1u);
  object.Initialize();
  EXPECT_EQ(object.GetCollisionInstanceCount(), 0u);
}

TEST(GraphicObjectInstanceTest, HeightGoesThroughTheHeightInstance) {
  TestObject object;
  float height = 0.0f;
  EXPECT_FALSE(object.IsObjectHeight());
  EXPECT_FALSE(object.GetObjectHeight(0.0f, 0.0f, &height));
  CAttributeInstance* instance = CAttributeInstance::New();
  object.UpdateHeightInstance(instance);
  EXPECT_EQ(object.GetHeightInstance(), instance);
  EXPECT_TRUE(object.GetObjectHeight(0.0f, 0.0f, &height));
  EXPECT_EQ(height, 42.0f);
  object.Clear();
  EXPECT_FALSE(object.IsObjectHeight()) << "a reused object forgets its height instance";
  CAttributeInstance::Delete(instance);
}

// An object and the culling manager: registration, a move that stays within the binding distance,
// one that leaves it, the full tree and the ways out of culling.
struct CullingFixture : ::testing::Test {
  CCullingManager culling;
  SpherePackFactory& tree = culling.GetSpherePackFactory();
};

TEST_F(CullingFixture, ANodeFollowsItsObject) {
  TestObject a(10.0f), b(10.0f);
  b.SetPosition(100.0f, 0.0f, 0.0f);
  a.RegisterBoundingSphere();
  b.RegisterBoundingSphere();
  SpherePack* node = a.GetCullingNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetUserData(), &a);
  culling.Update();
  SpherePack* super = node->GetParent();
  ASSERT_NE(super, tree.GetLeafTreeRoot());

  // A small move keeps the parent and queues nothing.
  a.SetPosition(5.0f, 0.0f, 0.0f);
  a.Update();
  EXPECT_EQ(node->GetParent(), super);
  EXPECT_FALSE(super->IsQueuedForRecompute());
  EXPECT_FLOAT_EQ(node->GetPos().x, 5.0f);

  // A move past the binding distance hands it back for integration, and the parent is recomputed.
  a.SetPosition(20000.0f, 0.0f, 0.0f);
  a.UpdateBoundingSphere();
  EXPECT_EQ(node->GetParent(), tree.GetLeafTreeRoot());
  EXPECT_TRUE(node->IsQueuedForIntegrate());
  EXPECT_TRUE(super->IsQueuedForRecompute());
  culling.Update();
  EXPECT_NE(node->GetParent(), super);
  EXPECT_NE(node->GetParent(), tree.GetLeafTreeRoot());

  // A new radius goes through NewPosRadius.
  a.radius = 30.0f;
  a.UpdateBoundingSphere();
  EXPECT_FLOAT_EQ(node->GetRadius(), 30.0f);

  // Re-registration replaces the node: the old one, alone in its supersphere, goes back to the pool
  // with that supersphere and its link node; the new one waits for integration.
  const int free = tree.GetFreeNodeCount();
  a.RegisterBoundingSphere();
  EXPECT_NE(a.GetCullingNode(), nullptr);
  EXPECT_EQ(a.GetCullingNode()->GetParent(), tree.GetLeafTreeRoot());
  EXPECT_EQ(tree.GetFreeNodeCount(), free + 2);
}

TEST_F(CullingFixture, TheManagerShowsAndHidesOnChange) {
  TestObject inView(10.0f), behind(10.0f);
  inView.SetPosition(0.0f, 1000.0f, 0.0f);
  behind.SetPosition(0.0f, -1000.0f, 0.0f);
  inView.Hide();
  inView.RegisterBoundingSphere();
  behind.RegisterBoundingSphere();
  culling.Update();
  culling.Update();
  const Frustum frustum = nerim::test::scene::MakeFrustum(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
  tree.FrustumTest(frustum, &culling);
  EXPECT_TRUE(inView.IsShown());
  EXPECT_FALSE(behind.IsShown());
  // Unchanged results are not reported again: a hide by someone else stands.
  inView.Hide();
  tree.FrustumTest(frustum, &culling);
  EXPECT_FALSE(inView.IsShown());

  // Without a device the manager's own pass does nothing.
  culling.Process();
  EXPECT_FALSE(inView.IsShown());

  // Out of culling: shown, and no longer moved by the pass.
  behind.DisableCulling();
  EXPECT_TRUE(behind.IsShown());
  EXPECT_EQ(behind.GetCullingNode(), nullptr);
  behind.UpdateBoundingSphere();
}

TEST_F(CullingFixture, ResetsAndDestructionLeaveTheTree) {
  const int free = tree.GetFreeNodeCount();
  {
    TestObject object;
    object.RegisterBoundingSphere();
    EXPECT_EQ(tree.GetFreeNodeCount(), free - 1);
    object.Clear();
    EXPECT_EQ(object.GetCullingNode(), nullptr);
    EXPECT_EQ(tree.GetFreeNodeCount(), free);
    object.RegisterBoundingSphere();
    object.Initialize();
    EXPECT_EQ(tree.GetFreeNodeCount(), free);
    object.RegisterBoundingSphere();
    culling.Update();
    EXPECT_LT(tree.GetFreeNodeCount(), free - 1) << "placed under a supersphere with its link";
  }
  EXPECT_EQ(tree.GetFreeNodeCount(), free) << "the destructor unregisters";
}

TEST(GraphicObjectCullingTest, AFullTreeLeavesTheObjectOutsideCulling) {
  CCullingManager culling;
  std::vector<std::unique_ptr<TestObject>> objects;
  ::testing::internal::CaptureStderr();
  // 40,000 nodes: with the two roots taken, the pool runs out before this many registrations.
  for (int i = 0; i < 40000; ++i) {
    objects.push_back(std::make_unique<TestObject>());
    objects.back()->RegisterBoundingSphere();
  }
  TestObject& last = *objects.back();
  EXPECT_EQ(last.GetCullingNode(), nullptr);
  last.Hide();
  last.SetPosition(5.0f, 5.0f, 5.0f);
  last.Update();
  EXPECT_FALSE(last.IsShown()) << "an object outside culling keeps its flag";
  ::testing::internal::GetCapturedStderr();
  objects.clear();
  EXPECT_EQ(culling.GetSpherePackFactory().GetFreeNodeCount(), 40000 - 2);
}

TEST(GraphicObjectCullingTest, WithoutAManagerNothingRegisters) {
  TestObject object;
  object.RegisterBoundingSphere();
  EXPECT_EQ(object.GetCullingNode(), nullptr);
  object.Update();
}

}  // namespace
