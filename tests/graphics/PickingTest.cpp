// Picking, projection, collision and the view frustum against what the geometry says, with the
// pipeline's matrices set the way the engine sets them.
#include <cmath>

#include "CameraHelpers.h"
#include "FakeGraphics.h"
#include "Screen.h"

namespace nerim::test::graphics {
namespace {

constexpr float kFov = 60.0f;
const float kTanHalf = std::tan(30.0f * 0.017453292f);

struct SphereCase {
  Vector3d centre;
  float radius;
  ViewState state;
};

void ExpectStates(const Frustum& frustum, std::initializer_list<SphereCase> cases) {
  for (const SphereCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius);
    EXPECT_EQ(frustum.ViewVolumeTest(c.centre, c.radius), c.state);
  }
}

class PickingTest : public FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
    CGraphicBase::SetPerspective(kFov, 640.0f / 480.0f, 1.0f, 1000.0f);
  }
};

// A camera 100 above the ground looking straight down, its up along +y: the cursor's point on
// the ground is 100 x tan(fov/2) x (aspect, 1) away from the centre at the window's edges.
TEST_F(PickingTest, GroundHitsUnderTheCursor) {
  LookAt({10, 20, 100}, {10, 20, 0}, {0, 1, 0});
  const float halfWidth = 100 * kTanHalf * 640.0f / 480.0f, halfHeight = 100 * kTanHalf;
  struct Case {
    int x, y;
    float groundX, groundY;
  };
  const Case cases[] = {
      {320, 240, 10, 20},
      {640, 240, 10 + halfWidth, 20},
      {0, 0, 10 - halfWidth, 20 + halfHeight},
      {480, 360, 10 + halfWidth / 2, 20 - halfHeight / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    CScreen::SetCursorPosition(c.x, c.y, 640, 480);
    float x = 0, y = 0;
    ASSERT_TRUE(CScreen::GetCursorXYPosition(&x, &y));
    EXPECT_NEAR(x, c.groundX, 1e-3f);
    EXPECT_NEAR(y, c.groundY, 1e-3f);
  }
}

TEST_F(PickingTest, TheCentreRayIsTheViewsThirdRow) {
  LookAt({3, -40, 25}, {0, 0, 0}, {0, 0, 1});
  CScreen::SetCursorPosition(320, 240, 640, 480);
  const D3DXMATRIX& v = CGraphicBase::ms_matInverseView;
  EXPECT_EQ(CGraphicBase::ms_vtPickRayDir, D3DXVECTOR3(v._31, v._32, v._33));
  EXPECT_EQ(CGraphicBase::ms_vtPickRayOrig, D3DXVECTOR3(v._41, v._42, v._43));
  EXPECT_NEAR(CGraphicBase::ms_vtPickRayOrig.y, -40.0f, 1e-4f);

  // The ray record points into the scene: toward the target, 51200 long.
  const CRay& ray = CGraphicBase::ms_Ray;
  const D3DXVECTOR3 toTarget = D3DXVECTOR3(-3, 40, -25) / std::sqrt(9.0f + 1600.0f + 625.0f);
  EXPECT_NEAR(ray.direction.x, toTarget.x, 1e-5f);
  EXPECT_NEAR(ray.direction.y, toTarget.y, 1e-5f);
  EXPECT_NEAR(ray.direction.z, toTarget.z, 1e-5f);
  EXPECT_EQ(ray.length, 51200.0f);
  EXPECT_EQ(ray.start, CGraphicBase::ms_vtPickRayOrig);
  EXPECT_NEAR(ray.end.y, -40.0f + toTarget.y * 51200.0f, 1e-1f);
}

// A camera looking along +y at height 50: the vertical plane y = 0 is met 100 ahead, where the
// window's top edge is 100 x tan(fov/2) above the eye; the ground is never met at the centre.
TEST_F(PickingTest, VerticalPlaneHitsAndParallelRays) {
  LookAt({0, -100, 50}, {0, 0, 50}, {0, 0, 1});
  struct Case {
    int y;
    float z;
  };
  for (const Case& c : {Case{240, 50}, Case{0, 50 + 100 * kTanHalf}, Case{480, 50 - 100 * kTanHalf}}) {
    SCOPED_TRACE(c.y);
    CScreen::SetCursorPosition(320, c.y, 640, 480);
    float z = 0;
    ASSERT_TRUE(CScreen::GetCursorZPosition(&z));
    EXPECT_NEAR(z, c.z, 1e-3f);
  }
  CScreen::SetCursorPosition(320, 240, 640, 480);
  float x = 1, y = 1, z = 1;
  EXPECT_FALSE(CScreen::GetCursorXYPosition(&x, &y)) << "a ray parallel to the ground";
  EXPECT_FALSE(CScreen::GetCursorPosition(&x, &y, &z));

  // Looking down at 45 degrees, both planes are met.
  LookAt({0, -100, 100}, {0, 0, 0}, {0, 0, 1});
  CScreen::SetCursorPosition(320, 240, 640, 480);
  ASSERT_TRUE(CScreen::GetCursorPosition(&x, &y, &z));
  EXPECT_NEAR(x, 0.0f, 1e-3f);
  EXPECT_NEAR(y, 0.0f, 1e-3f);
  EXPECT_NEAR(z, 0.0f, 1e-3f);
}

TEST_F(PickingTest, ProjectPositionGivesWindowPixelsAndDepth) {
  LookAt({0, 0, 100}, {0, 0, 0}, {0, 1, 0});
  CGraphicBase::ms_Viewport = {0, 0, 640, 480, 0.0f, 1.0f};
  D3DXMatrixIdentity(&CGraphicBase::ms_matWorld);
  const float depth = 1000.0f * 99 / (100.0f * 999);
  struct Case {
    D3DXVECTOR3 point;
    float x, y;
  };
  const float right = 100 * kTanHalf * 640.0f / 480.0f, top = 100 * kTanHalf;
  const Case cases[] = {{{0, 0, 0}, 320, 240}, {{right, 0, 0}, 640, 240}, {{-right, top, 0}, 0, 0}};
  for (const Case& c : cases) {
    float x = 0, y = 0, z = 0;
    CScreen::ProjectPosition(c.point.x, c.point.y, c.point.z, &x, &y, &z);
    EXPECT_NEAR(x, c.x, 1e-2f);
    EXPECT_NEAR(y, c.y, 1e-2f);
    EXPECT_NEAR(z, depth, 1e-5f);
  }
  float x = 0, y = 0;
  CScreen::ProjectPosition(0, 0, 0, &x, &y);  // no depth wanted
  EXPECT_NEAR(x, 320.0f, 1e-2f);

  // The world matrix the camera operations read back moves the point first.
  D3DXMatrixTranslation(&CGraphicBase::ms_matWorld, right, 0, 0);
  CScreen::ProjectPosition(0, 0, 0, &x, &y);
  EXPECT_NEAR(x, 640.0f, 1e-2f);
}

TEST(CollisionTest, RayAgainstTriangle) {
  const D3DXVECTOR3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
  struct Case {
    const char* name;
    D3DXVECTOR3 origin, direction;
    bool hit;
    float x, y, t;
  };
  const Case cases[] = {
      {"from above", {1, 1, 10}, {0, 0, -2}, true, 1, 1, 5},
      {"from below: two-sided", {1, 1, -10}, {0, 0, 1}, true, 1, 1, 10},
      {"behind the origin", {1, 1, 10}, {0, 0, 1}, true, 1, 1, -10},
      {"on an edge (u = 0)", {0, 2, 5}, {0, 0, -1}, true, 0, 2, 5},
      {"on the far edge (u + w = det)", {2, 2, 5}, {0, 0, -1}, true, 2, 2, 5},
      {"outside", {3, 3, 5}, {0, 0, -1}, false, 0, 0, 0},
      {"in the triangle's plane", {-1, 1, 0}, {1, 0, 0}, false, 0, 0, 0},
      // It would meet the plane at (1, 1), inside, but the determinant is 16 x 5e-6, below 0.0001.
      {"nearly parallel", {0, 1, 5e-6f}, {1, 0, -5e-6f}, false, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    float x = -1, y = -1, t = -1;
    EXPECT_EQ(CGraphicCollisionObject::IntersectTriangle(k.origin, k.direction, a, b, c, &x, &y, &t), k.hit);
    if (!k.hit) continue;
    EXPECT_NEAR(x, k.x, 1e-5f);
    EXPECT_NEAR(y, k.y, 1e-5f);
    EXPECT_NEAR(t, k.t, 1e-5f);
  }
}

// Along x through the centre the first face in table order is x = sx, from either side.
TEST(CollisionTest, RayAgainstBoxReportsTheFirstFaceInTableOrder) {
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);
  for (float from : {-10.0f, 10.0f}) {
    SCOPED_TRACE(from);
    D3DXVECTOR3 origin(from, 0.5f, 0.5f), direction(from < 0 ? 1.0f : -1.0f, 0, 0);
    float x = 0, y = 0, t = 0;
    ASSERT_TRUE(
        CGraphicCollisionObject::IntersectCube(&world, -1, 0, 0, 1, 1, 1, origin, direction, &x, &y, &t));
    EXPECT_NEAR(x, -1.0f, 1e-5f);
    EXPECT_NEAR(y, 0.5f, 1e-5f);
    EXPECT_NEAR(t, std::fabs(from) - 1.0f + (from > 0 ? 2.0f : 0.0f), 1e-4f);
  }
  // The box moves with its world matrix; a ray beside it misses.
  D3DXMatrixTranslation(&world, 100, 0, 0);
  D3DXVECTOR3 down(100.5f, 0.5f, 10), direction(0, 0, -1);
  float x = 0, y = 0, t = 0;
  ASSERT_TRUE(CGraphicCollisionObject::IntersectCube(&world, -1, 0, 0, 1, 1, 1, down, direction, &x, &y, &t));
  EXPECT_NEAR(x, 100.5f, 1e-4f);
  EXPECT_NEAR(t, 10.0f, 1e-4f) << "the face z = sz comes first";
  D3DXVECTOR3 beside(0.5f, 0.5f, 10);
  EXPECT_FALSE(
      CGraphicCollisionObject::IntersectCube(&world, -1, 0, 0, 1, 1, 1, beside, direction, &x, &y, &t));
}

// With view x projection = identity the volume is the box -1..1, -1..1, 0..1, whose planes have
// exact distances.
TEST(FrustumTest, SpheresAgainstThePlanes) {
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  Frustum frustum;
  frustum.BuildViewFrustum(identity);
  EXPECT_FALSE(frustum.m_bUsingSphere);
  ExpectStates(frustum, {
                            {{0, 0, 0.5f}, 0.1f, VS_INSIDE},
                            {{0, 0, 0.5f}, 0.5f, VS_PARTIAL},    // touches near and far from inside
                            {{3, 0, 0.5f}, 2.0f, VS_OUTSIDE},    // exactly -r behind the right plane
                            {{3, 0, 0.5f}, 2.001f, VS_PARTIAL},  // -r + 0.001
                            {{0, 0, -0.25f}, 0.2f, VS_OUTSIDE},  // behind the near plane
                            {{0, 0, 1.5f}, 0.4f, VS_OUTSIDE},    // beyond the far plane
                            {{0, -1.5f, 0.5f}, 0.6f, VS_PARTIAL},
                        });
}

TEST(FrustumTest, TheBoundingSphereRejectsFirst) {
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  Frustum frustum;
  // Field of view 0: the sphere is the 0.5-radius ball around the middle of the depth range.
  frustum.BuildViewFrustum2(identity, 0, 1, 0, 1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
  EXPECT_TRUE(frustum.m_bUsingSphere);
  EXPECT_FLOAT_EQ(frustum.m_fRadius, 0.5f);
  const Vector3d inPlanesOutOfSphere{0.9f, 0, 0.5f};
  EXPECT_EQ(frustum.ViewVolumeTest(inPlanesOutOfSphere, 0.05f), VS_OUTSIDE);
  frustum.BuildViewFrustum(identity);
  EXPECT_EQ(frustum.ViewVolumeTest(inPlanesOutOfSphere, 0.05f), VS_INSIDE) << "without the sphere";

  // The sphere's size: the field of view reaches the tangent in the unit it is given.
  frustum.BuildViewFrustum2(identity, 10, 110, 1.0f, 2.0f, D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 1, 0));
  const float h = 100 * std::tan(0.5f), w = 2 * h;
  EXPECT_NEAR(frustum.m_fRadius, std::sqrt(w * w + h * h + 40.0f * 40.0f), 1e-3f);
  EXPECT_EQ(frustum.m_v3Center, D3DXVECTOR3(1, 62, 3));
}

// The screen's frustum follows the view: what the camera looks at is in view, what is behind
// it or beyond the far plane is not.
TEST_F(PickingTest, TheScreensFrustumFollowsTheView) {
  LookAt({0, -100, 0}, {0, 0, 0}, {0, 0, 1});
  CScreen::BuildViewFrustum();
  const Frustum& f = CScreen::ms_frustum;
  EXPECT_TRUE(f.m_bUsingSphere);
  EXPECT_NEAR(f.m_v3Center.y, -100 + 500.5f, 1e-2f) << "the sphere sits along the view direction";
  ExpectStates(f, {
                      {{0, 0, 0}, 1, VS_INSIDE},
                      {{0, -200, 0}, 1, VS_OUTSIDE},                            // behind the eye
                      {{0, 1000, 0}, 1, VS_OUTSIDE},                            // beyond the far plane
                      {{100 * kTanHalf * 640 / 480 + 5, 0, 0}, 1, VS_OUTSIDE},  // right of the view at 100
                      {{100 * kTanHalf * 640 / 480, 0, 0}, 1, VS_PARTIAL},
                      {{0, 0, 100 * kTanHalf - 10}, 1, VS_INSIDE},
                  });
}

}  // namespace
}  // namespace nerim::test::graphics
