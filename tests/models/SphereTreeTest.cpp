// The sphere tree and the culling manager: thousands of moving and streaming objects against a
// brute-force frustum, ray, range and point check, the walks' own rules on small fixtures, a stale
// queue entry, and what happens when the fixed pool or queues run out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "CullingManager.h"
#include "SceneTestObjects.h"
#include "SpherePack.h"

namespace {

using nerim::test::scene::MakeFrustum;
using nerim::test::scene::TestObject;

// Everything a query reports, by the object (user data) reached.
struct Recorder : SpherePackCallback {
  std::vector<std::pair<void*, ViewState>> visibility;
  std::set<void*> rays, ranges, points;
  std::vector<float> rayLengths;

  void VisibilityCallback(const Frustum&, SpherePack* node, ViewState state) override {
    visibility.emplace_back(node->GetUserData(), state);
  }
  void RayTraceCallback(const Vector3d&, const Vector3d&, float length, const Vector3d&,
                        SpherePack* node) override {
    rays.insert(node->GetUserData());
    rayLengths.push_back(length);
  }
  void RangeTestCallback(const Vector3d&, float, SpherePack* node, ViewState) override {
    ranges.insert(node->GetUserData());
  }
  void PointTest2dCallback(const Vector3d&, SpherePack* node, ViewState) override {
    points.insert(node->GetUserData());
  }
};

Vector3d V(const D3DXVECTOR3& v) {
  return {v.x, v.y, v.z};
}

// An object is reached by the walks once it sits under a leaf supersphere (whose link node the
// walks find under a root supersphere or, until it is placed, under the root tree's root); until
// then it waits under the leaf tree's root.
bool Reachable(const SpherePack* node) {
  const SpherePack* leaf = node->GetParent();
  if (!leaf || leaf->HasSpherePackFlag(SPF_ROOTNODE)) return false;
  const SpherePack* link = static_cast<const SpherePack*>(leaf->GetUserData());
  return link && link->GetParent();
}

// The nodes of a tree: the node and everything below it.
int CountNodes(const SpherePack* node) {
  int count = 1;
  for (const SpherePack* child = node->GetChildren(); child; child = child->GetNextSibling())
    count += CountNodes(child);
  return count;
}

// While objects move, the world streams cells in and out: every few frames the objects of one cell
// leave the tree and those that left before come back in another.
TEST(SphereTreeTest, MatchesBruteForceOverMovingObjectsAndCamera) {
  constexpr int kObjects = 5000;
  constexpr int kFrames = 200;
  constexpr int kStreamEvery = 5;
  constexpr float kCell = 6400.0f;
  CCullingManager culling;
  SpherePackFactory& tree = culling.GetSpherePackFactory();
  std::mt19937 random(20261215);
  std::uniform_real_distribution<float> across(-12800.0f, 12800.0f), up(0.0f, 400.0f), radii(20.0f, 200.0f),
      step(-80.0f, 80.0f), unit(0.0f, 1.0f);

  std::vector<std::unique_ptr<TestObject>> objects;
  for (int i = 0; i < kObjects; ++i) {
    objects.push_back(std::make_unique<TestObject>(radii(random)));
    objects.back()->SetPosition(across(random), across(random), up(random));
    objects.back()->RegisterBoundingSphere();
    ASSERT_NE(objects.back()->GetCullingNode(), nullptr);
  }

  std::vector<TestObject*> streamedOut;
  std::uniform_int_distribution<int> cells(0, static_cast<int>(2 * 12800.0f / kCell) - 1);
  const auto cellCorner = [&](int cell) { return -12800.0f + static_cast<float>(cell) * kCell; };
  int streamed = 0;
  int lagging = 0;
  for (int frame = 0; frame <= kFrames; ++frame) {
    SCOPED_TRACE(frame);
    const bool finalFrame = frame == kFrames;  // nothing moves: everything must be placed and agree
    if (frame > 0 && !finalFrame && frame % kStreamEvery == 0) {
      const float inX = cellCorner(cells(random)), inY = cellCorner(cells(random));
      std::uniform_real_distribution<float> inCellX(inX, inX + kCell), inCellY(inY, inY + kCell);
      for (TestObject* object : streamedOut) {
        object->SetPosition(inCellX(random), inCellY(random), up(random));
        object->RegisterBoundingSphere();
        ASSERT_NE(object->GetCullingNode(), nullptr);
      }
      streamedOut.clear();
      const float outX = cellCorner(cells(random)), outY = cellCorner(cells(random));
      for (const std::unique_ptr<TestObject>& object : objects) {
        const D3DXVECTOR3 p = object->GetPosition();
        if (p.x < outX || p.x >= outX + kCell || p.y < outY || p.y >= outY + kCell) continue;
        object->Clear();  // unregisters
        streamedOut.push_back(object.get());
      }
      streamed += static_cast<int>(streamedOut.size());
    }
    if (frame > 0 && !finalFrame) {
      for (int n = 0; n < kObjects / 20; ++n) {
        TestObject& object = *objects[random() % kObjects];
        if (!object.GetCullingNode()) continue;  // streamed out
        D3DXVECTOR3 p = object.GetPosition();
        if (unit(random) < 0.2f) {
          p = D3DXVECTOR3(across(random), across(random), up(random));
        } else {
          p += D3DXVECTOR3(step(random), step(random), step(random) * 0.1f);
        }
        if (unit(random) < 0.1f) object.radius = radii(random);
        object.SetPosition(p);
        object.UpdateBoundingSphere();
      }
    }
    const float a = static_cast<float>(frame) * 0.05f;
    const D3DXVECTOR3 eye(6000.0f * std::cos(a * 0.3f), 6000.0f * std::sin(a * 0.3f), 900.0f);
    const D3DXVECTOR3 target = eye + D3DXVECTOR3(1000.0f * std::cos(a), 1000.0f * std::sin(a), -200.0f);
    const Frustum frustum = MakeFrustum(eye, target);

    culling.Update();
    tree.FrustumTest(frustum, &culling);

    // Queries of this frame, beside their brute-force answers.
    const Vector3d rayStart = V(eye);
    const Vector3d raySegment = {4000.0f * std::cos(a), 4000.0f * std::sin(a), -300.0f};
    const Vector3d rangeCentre = {across(random), across(random), 200.0f};
    const Vector3d point = {across(random), across(random), 5000.0f};
    Recorder recorder;
    tree.RayTrace(rayStart, raySegment, &recorder);
    tree.RangeTest(rangeCentre, 1500.0f, &recorder);
    tree.PointTest2d(point, &recorder);
    const float rayLength =
        std::sqrt(raySegment.x * raySegment.x + raySegment.y * raySegment.y + raySegment.z * raySegment.z);
    const Vector3d rayDirection = {raySegment.x / rayLength, raySegment.y / rayLength,
                                   raySegment.z / rayLength};

    for (const std::unique_ptr<TestObject>& object : objects) {
      const SpherePack* node = object->GetCullingNode();
      if (!node) {
        EXPECT_EQ(recorder.rays.count(object.get()) + recorder.ranges.count(object.get()) +
                      recorder.points.count(object.get()),
                  0u)
            << "an object streamed out is still reached";
        continue;
      }
      const Vector3d centre = V(object->GetPosition());
      const Sphere sphere(centre, object->radius);
      const bool visible = frustum.ViewVolumeTest(centre, object->radius) != VS_OUTSIDE;
      const float rx = rangeCentre.x - centre.x, ry = rangeCentre.y - centre.y, rz = rangeCentre.z - centre.z;
      const bool inRange = std::sqrt(rx * rx + ry * ry + rz * rz) - 1500.0f <= object->radius;
      const float px = point.x - centre.x, py = point.y - centre.y;
      const bool onPoint = px * px + py * py <= object->radius * object->radius;
      const bool onRay = sphere.RayIntersection(rayStart, rayDirection, rayLength, nullptr);

      if (!Reachable(node)) {
        ASSERT_FALSE(finalFrame) << "an object is still unplaced after a frame without moves";
        ++lagging;
        EXPECT_EQ(recorder.rays.count(object.get()) + recorder.ranges.count(object.get()) +
                      recorder.points.count(object.get()),
                  0u);
        continue;
      }
      ASSERT_EQ(object->IsShown(), visible) << "object at " << centre.x << ", " << centre.y;
      ASSERT_EQ(recorder.rays.count(object.get()) == 1, onRay);
      ASSERT_EQ(recorder.ranges.count(object.get()) == 1, inRange);
      ASSERT_EQ(recorder.points.count(object.get()) == 1, onPoint);
    }
  }
  // The lag is the exception: a new supersphere's link node waits one Process.
  EXPECT_LT(lagging, kObjects * kFrames / 100);
  EXPECT_GT(streamed, kObjects / 2) << "the streaming took part";
  // Every node in use is in one of the two trees, once: none went back to the pool twice.
  EXPECT_EQ(CountNodes(tree.GetRootTreeRoot()) + CountNodes(tree.GetLeafTreeRoot()),
            4 * 10000 - tree.GetFreeNodeCount());
}

struct TreeFixture : ::testing::Test {
  SpherePackFactory tree{100, 6400.0f, 1600.0f, 400.0f};
  Recorder recorder;
  int objects[8] = {};

  SpherePack* Add(int index, float x, float y, float z, float radius) {
    return tree.AddSphere_({x, y, z}, radius, &objects[index], false, SPF_LEAF_TREE);
  }
};

TEST_F(TreeFixture, InsideIsReportedOnceAndTheBorderEveryFrame) {
  Add(0, 0.0f, 1000.0f, 0.0f, 10.0f);  // well inside
  Add(1, 0.0f, 1000.0f, 0.0f, 10.0f);  // moved to the border below
  tree.Process();
  tree.Process();  // the link nodes
  const Frustum frustum = MakeFrustum(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
  // The near plane is at y = 10: a sphere at y = 12 with radius 10 straddles it.
  SpherePack* border = Add(2, 5000.0f, 12.0f, 0.0f, 10.0f);
  tree.Process();
  tree.Process();
  border->NewPosRadius({0.0f, 12.0f, 0.0f}, 10.0f);
  tree.Process();
  tree.Process();

  for (int frame = 0; frame < 3; ++frame) {
    recorder.visibility.clear();
    tree.FrustumTest(frustum, &recorder);
    int inside = 0, partial = 0;
    for (const auto& [object, state] : recorder.visibility) {
      if (object == &objects[0] || object == &objects[1]) {
        EXPECT_EQ(state, VS_INSIDE);
        ++inside;
      }
      if (object == &objects[2]) {
        EXPECT_EQ(state, VS_PARTIAL);
        ++partial;
      }
    }
    EXPECT_EQ(inside, frame == 0 ? 2 : 0) << frame;
    EXPECT_EQ(partial, 1) << frame;
  }
}

TEST_F(TreeFixture, QueriesFollowTheirOwnRules) {
  Add(0, 0.0f, 0.0f, 0.0f, 50.0f);
  Add(1, 300.0f, 0.0f, 0.0f, 50.0f);
  Add(2, 0.0f, 0.0f, 1000.0f, 50.0f);  // high above the origin
  // Unplaced (no Process yet): reached by no query.
  tree.RangeTest({0.0f, 0.0f, 0.0f}, 100000.0f, &recorder);
  EXPECT_TRUE(recorder.ranges.empty());
  tree.Process();
  tree.Process();

  struct Case {
    const char* name;
    void (*query)(SpherePackFactory&, Recorder&);
    std::set<int> expected;  // object indices
    std::set<void*> Recorder::*results;
  };
  const Case kCases[] = {
      {"a zero-length ray reports the spheres that hold its start",
       [](SpherePackFactory& t, Recorder& r) {
         t.RayTrace({10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, &r);
       },
       {0},
       &Recorder::rays},
      {"a ray along x reaches both spheres on the ground",
       [](SpherePackFactory& t, Recorder& r) {
         t.RayTrace({-500.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 0.0f}, &r);
       },
       {0, 1},
       &Recorder::rays},
      {"a ray too short for the second sphere",
       [](SpherePackFactory& t, Recorder& r) {
         t.RayTrace({-500.0f, 0.0f, 0.0f}, {700.0f, 0.0f, 0.0f}, &r);
       },
       {0},
       &Recorder::rays},
      {"a ray pointing away reaches nothing",
       [](SpherePackFactory& t, Recorder& r) {
         t.RayTrace({-500.0f, 0.0f, 0.0f}, {-700.0f, 0.0f, 0.0f}, &r);
       },
       {},
       &Recorder::rays},
      {"the 2D point ignores z",
       [](SpherePackFactory& t, Recorder& r) {
         t.PointTest2d({5.0f, 5.0f, -3000.0f}, &r);
       },
       {0, 2},
       &Recorder::points},
      {"a range that touches one sphere's surface",
       [](SpherePackFactory& t, Recorder& r) {
         t.RangeTest({400.0f, 0.0f, 0.0f}, 50.0f, &r);
       },
       {1},
       &Recorder::ranges},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    c.query(tree, r);
    std::set<void*> expected;
    for (int i : c.expected) expected.insert(&objects[i]);
    EXPECT_EQ(r.*(c.results), expected);
  }
  // The ray callback gets the segment's length, not the distance to the hit.
  Recorder r;
  tree.RayTrace({-500.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 0.0f}, &r);
  for (float length : r.rayLengths) EXPECT_FLOAT_EQ(length, 1000.0f);
}

TEST_F(TreeFixture, RecomputeNeverGrowsASupersphere) {
  SpherePack* a = Add(0, 0.0f, 0.0f, 0.0f, 10.0f);
  SpherePack* b = Add(1, 100.0f, 0.0f, 0.0f, 10.0f);
  tree.Process();
  SpherePack* super = a->GetParent();
  ASSERT_EQ(super, b->GetParent());
  const Vector3d centre = super->GetPos();
  const float radius = super->GetRadius();
  // b moves within its binding distance to the far side: the children would need more than the
  // current radius around their new mean, so the supersphere keeps its centre and radius.
  const float slack = std::sqrt(b->GetBindingDistance2());
  b->NewPosRadius({centre.x - slack * 0.99f, centre.y, centre.z}, 10.0f);
  EXPECT_TRUE(super->IsQueuedForRecompute()) << "a move within the binding distance still queues the parent";
  tree.Process();
  EXPECT_EQ(b->GetParent(), super);
  EXPECT_FLOAT_EQ(super->GetRadius(), radius);
  EXPECT_FLOAT_EQ(super->GetPos().x, centre.x);
}

TEST_F(TreeFixture, RecomputeShrinksASupersphereAroundItsChildren) {
  SpherePack* a = Add(0, 0.0f, 0.0f, 0.0f, 10.0f);
  Add(1, 0.0f, 5.0f, 0.0f, 10.0f);
  tree.Process();
  SpherePack* super = a->GetParent();
  // A third object farther out makes the supersphere grow to take it in.
  SpherePack* far = Add(2, 1000.0f, 0.0f, 0.0f, 10.0f);
  tree.Process();
  ASSERT_EQ(far->GetParent(), super);
  const float grown = super->GetRadius();
  EXPECT_GT(grown, 1000.0f);
  // It leaves; the next move of a child lets the supersphere shrink around the two left.
  tree.Remove(far);
  a->NewPosRadius({1.0f, 0.0f, 0.0f}, 10.0f);
  tree.Process();
  EXPECT_LT(super->GetRadius(), 420.0f);
  EXPECT_LT(super->GetPos().x, 10.0f);
}

TEST_F(TreeFixture, ALinkNodeFollowsItsSupersphereWhenARecomputeMovesIt) {
  // Two objects make a supersphere of radius 901 around x = 500; a third is placed near its edge.
  SpherePack* a = Add(0, 0.0f, 0.0f, 0.0f, 1.0f);
  tree.Process();
  SpherePack* b = Add(1, 1000.0f, 0.0f, 0.0f, 1.0f);
  tree.Process();
  SpherePack* c = Add(2, 1380.0f, 0.0f, 0.0f, 1.0f);
  tree.Process();
  SpherePack* super = c->GetParent();
  ASSERT_EQ(super, a->GetParent());
  tree.Remove(a);
  tree.Remove(b);
  // The recompute around the one child left moves the supersphere's centre by more than the
  // gravy, so it reaches past where it reached before; the child then walks there.
  c->NewPosRadius({1381.0f, 0.0f, 0.0f}, 1.0f);
  tree.Process();
  EXPECT_FLOAT_EQ(super->GetPos().x, 1381.0f);
  c->NewPosRadius({1780.0f, 0.0f, 0.0f}, 1.0f);
  ASSERT_EQ(c->GetParent(), super);
  tree.Process();
  tree.RayTrace({1780.0f, -500.0f, 0.0f}, {0.0f, 1000.0f, 0.0f}, &recorder);
  EXPECT_EQ(recorder.rays, std::set<void*>{&objects[2]});
  tree.PointTest2d({1780.0f, 0.0f, 0.0f}, &recorder);
  EXPECT_EQ(recorder.points, std::set<void*>{&objects[2]});
}

TEST_F(TreeFixture, AQueuedNodeOnlyTakesTheNewCentreAndRadius) {
  SpherePack* a = Add(0, 0.0f, 0.0f, 0.0f, 10.0f);
  ASSERT_TRUE(a->HasSpherePackFlag(SPF_INTEGRATE));
  a->NewPosRadius({50.0f, 0.0f, 0.0f}, 30.0f);
  EXPECT_FLOAT_EQ(a->GetPos().x, 50.0f);
  EXPECT_FLOAT_EQ(a->GetRadius2(), 900.0f);
  EXPECT_EQ(a->GetBindingDistance2(), 0.0f);
  EXPECT_EQ(a->GetParent(), tree.GetLeafTreeRoot());
}

// A root supersphere queued for a recompute while a placement runs (a link node followed its leaf
// supersphere) is recomputed at once by a later placement in the same pass, which clears its flag
// while its entry stays queued. Queued again and then removed with all it holds, it must leave no
// entry behind that reaches it after its release.
TEST_F(TreeFixture, ARemovedSupersphereLeavesNoRecomputeEntryBehind) {
  SpherePack* a = Add(0, 0.0f, 0.0f, 0.0f, 10.0f);
  tree.Process();
  tree.Process();  // a's leaf supersphere, then its link node under a new root supersphere
  SpherePack* c = Add(1, 0.0f, 0.0f, 0.0f, 10.0f);  // joins a's supersphere: the link node follows
  SpherePack* d = tree.AddSphere_({0.0f, 0.0f, 0.0f}, 10.0f, &objects[2], false, SPF_ROOT_TREE);
  tree.Process();  // d joins the root supersphere the link node queued
  SpherePack* root = d->GetParent();
  ASSERT_EQ(root, static_cast<SpherePack*>(a->GetParent()->GetUserData())->GetParent());
  ASSERT_FALSE(root->HasSpherePackFlag(SPF_ROOTNODE));

  d->NewPosRadius({1.0f, 0.0f, 0.0f}, 10.0f);  // queues the root supersphere again
  const int nodesUsed = 4 * 100 - tree.GetFreeNodeCount();
  EXPECT_EQ(nodesUsed, 2 + 6);  // the two roots; a, c, d, the leaf supersphere, its link, the root's
  for (SpherePack* node : {d, a, c}) tree.Remove(node);
  EXPECT_EQ(tree.GetFreeNodeCount(), 4 * 100 - 2);
  tree.Process();
  tree.Process();
  EXPECT_EQ(tree.GetFreeNodeCount(), 4 * 100 - 2) << "a node went back to the pool twice";
  EXPECT_EQ(tree.GetRootTreeRoot()->GetChildCount(), 0u);
  EXPECT_EQ(tree.GetLeafTreeRoot()->GetChildCount(), 0u);
}

TEST(SphereTreeExhaustionTest, AFullTreeLeavesObjectsOutAndSaysSoOnce) {
  // Four spheres: 16 nodes (two are the roots), rings of 16 entries. An object far from the
  // others takes four nodes: itself, a leaf supersphere, its link node and a root supersphere.
  SpherePackFactory tree(4, 6400.0f, 1600.0f, 400.0f);
  int objects[6] = {};
  std::vector<SpherePack*> nodes;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 6; ++i) {
    nodes.push_back(tree.AddSphere_({i * 100000.0f, 0.0f, 0.0f}, 10.0f, &objects[i], false, SPF_LEAF_TREE));
    tree.Process();
    tree.Process();
  }
  const std::string log = ::testing::internal::GetCapturedStderr();

  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Reachable(nodes[i])) << i;
  // The fourth got its node, but no room for a supersphere with its link: it waits at the root.
  ASSERT_NE(nodes[3], nullptr);
  EXPECT_EQ(nodes[3]->GetParent(), tree.GetLeafTreeRoot());
  EXPECT_FALSE(nodes[3]->HasSpherePackFlag(SPF_INTEGRATE));
  ASSERT_NE(nodes[4], nullptr);  // the last node
  EXPECT_EQ(nodes[5], nullptr);  // nothing left: the registration reports no node
  EXPECT_EQ(tree.GetFreeNodeCount(), 0);
  size_t lines = 0;
  for (size_t at = log.find("SpherePackFactory"); at != std::string::npos;
       at = log.find("SpherePackFactory", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;

  // Queries still work and reach only the placed objects.
  Recorder recorder;
  tree.RangeTest({0.0f, 0.0f, 0.0f}, 1e7f, &recorder);
  EXPECT_EQ(recorder.ranges, (std::set<void*>{&objects[0], &objects[1], &objects[2]}));

  // Room again: a removed object frees its four nodes and a waiting one is placed when it moves.
  tree.Remove(nodes[0]);
  EXPECT_EQ(tree.GetFreeNodeCount(), 4);
  nodes[3]->NewPosRadius({300000.0f, 10.0f, 0.0f}, 10.0f);
  tree.Process();
  tree.Process();
  EXPECT_TRUE(Reachable(nodes[3]));
}

TEST(SphereTreeExhaustionTest, AFullIntegrateRingRefusesTheRegistration) {
  SpherePackFactory tree(4, 6400.0f, 1600.0f, 400.0f);
  int object = 0;
  // Removed nodes leave their cancelled entries in the ring until a Process pops them.
  for (int i = 0; i < 14; ++i)
    tree.Remove(tree.AddSphere_({0.0f, 0.0f, 0.0f}, 1.0f, &object, false, SPF_LEAF_TREE));
  EXPECT_EQ(tree.GetFreeNodeCount(), 14);
  SpherePack* kept[2] = {tree.AddSphere_({0.0f, 0.0f, 0.0f}, 1.0f, &object, false, SPF_LEAF_TREE),
                         tree.AddSphere_({10.0f, 0.0f, 0.0f}, 1.0f, &object, false, SPF_LEAF_TREE)};
  ASSERT_NE(kept[0], nullptr);
  ASSERT_NE(kept[1], nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tree.AddSphere_({0.0f, 0.0f, 0.0f}, 1.0f, &object, false, SPF_LEAF_TREE), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("integrate queue"), std::string::npos);
  EXPECT_EQ(tree.GetFreeNodeCount(), 12) << "the refused node went back to the pool";
  // The ring drains and the two live nodes are placed together.
  tree.Process();
  EXPECT_EQ(kept[0]->GetParent(), kept[1]->GetParent());
  EXPECT_NE(kept[0]->GetParent(), tree.GetLeafTreeRoot());
  EXPECT_NE(tree.AddSphere_({0.0f, 0.0f, 0.0f}, 1.0f, &object, false, SPF_LEAF_TREE), nullptr);
}

}  // namespace
