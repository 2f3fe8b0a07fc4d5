// Collision shapes built under an object matrix and their three tests, one table over the shapes;
// the closest points of two segments.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "CollisionInstance.h"

namespace {

// Builds collision instances from small shape records and compares their answers with known
// geometry. Shape and Moving fill the two kinds of input, a static shape and a sphere that goes
// from a last position to a current one; Built turns a shape and a matrix into an instance and
// returns it when its scope ends, also when an ASSERT leaves the test early. The tests then ask
// the instance whether it is touched, whether it blocks the move and how far to push the sphere,
// or read the world-space data it stored. The pool test handles its instances by hand, because the
// moment of their return is what it checks.
CStaticCollisionData Shape(uint32_t type, D3DXVECTOR3 position, float d0, float d1 = 0.0f, float d2 = 0.0f) {
  CStaticCollisionData shape;
  shape.dwType = type;
  shape.v3Position = position;
  // What the dimensions mean depends on the type: a radius for the sphere (2), radius and height
  // for the cylinder (3), half sizes for the box (4). The rotation keeps its default; a test that
  // needs another sets quatRotation afterwards.
  shape.fDimensions[0] = d0;
  shape.fDimensions[1] = d1;
  shape.fDimensions[2] = d2;
  return shape;
}

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

// Half a turn about z, then a move to x = 1000.
D3DXMATRIX HalfTurnAt1000() {
  D3DXMATRIX turn, move, m;
  D3DXMatrixRotationZ(&turn, 3.14159265f);
  D3DXMatrixTranslation(&move, 1000.0f, 0.0f, 0.0f);
  // D3DX multiplies row vectors, so the left matrix acts first. A shape at x = 100 turns to -100
  // and then moves to 900; with the factors swapped it would end at -1100.
  D3DXMatrixMultiply(&m, &turn, &move);
  return m;
}

CDynamicSphereInstance Moving(D3DXVECTOR3 last, D3DXVECTOR3 current, float radius) {
  CDynamicSphereInstance sphere;
  sphere.v3LastPosition = last;
  sphere.v3Position = current;
  sphere.fRadius = radius;
  return sphere;
}

// One built instance, handed back to its pool when the test is done with it.
struct Built {
  // A type that builds nothing leaves a null pointer here, which is why the destructor checks
  // before it calls Destroy. Keep a Built as a plain local and don't copy it: each copy would
  // return the same instance.
  explicit Built(const CStaticCollisionData& shape, const D3DXMATRIX& matrix)
      : instance(CBaseCollisionInstance::BuildCollisionInstance(&shape, &matrix)) {}
  ~Built() {
    if (instance) instance->Destroy();
  }
  CBaseCollisionInstance* instance;
};

// Each row is one move with two expected answers, since touching a shape and being blocked by it
// differ. An actor going from z = 5 to z = 8 with r = 10 still touches the plane, but is moving
// away and must be let go.
TEST(CollisionTest, ShapeTable) {
  const D3DXVECTOR3 o(0.0f, 0.0f, 0.0f);
  // Ordered comparisons with NaN are false, so a range check written the wrong way round would let
  // it through.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    CStaticCollisionData shape;
    D3DXMATRIX matrix;
    CDynamicSphereInstance sphere;
    bool collides;
    // Whether the move has to be stopped, not merely whether there is contact.
    bool movementCollides;
  };
  // Most rows sit close to a limit. The sphere of radius 50 meets a mover with r = 5 up to a
  // distance of 55, so 56 misses. The box ends at x = 50: a mover at 55 with r = 10 reaches back
  // to 45 and touches, one at 61 reaches only 51. Going from z = 60 to z = -50 with r = 10 leaves
  // both ends clear of the plane, so only the crossing between them can give the hit.
  const Case kCases[] = {
      {"plane: through the quad within one step, both ends farther than r", Shape(0, o, 200.0f, 200.0f),
       Identity(), Moving({0, 0, 60}, {0, 0, -50}, 10.0f), true, true},
      {"plane: beside the quad", Shape(0, o, 200.0f, 200.0f), Identity(),
       Moving({300, 0, 60}, {300, 0, -50}, 10.0f), false, false},
      {"plane: an actor inside walks out", Shape(0, o, 200.0f, 200.0f), Identity(),
       Moving({0, 0, 5}, {0, 0, 8}, 10.0f), true, false},
      {"plane: walking towards it", Shape(0, o, 200.0f, 200.0f), Identity(),
       Moving({0, 0, 15}, {0, 0, 8}, 10.0f), true, true},
      {"sphere: walking out of it", Shape(2, o, 50.0f), Identity(), Moving({10, 0, 0}, {20, 0, 0}, 5.0f),
       true, false},
      {"sphere: walking into it", Shape(2, o, 50.0f), Identity(), Moving({100, 0, 0}, {40, 0, 0}, 5.0f), true,
       true},
      {"sphere: passing through within one step", Shape(2, o, 50.0f), Identity(),
       Moving({-200, 0, 0}, {200, 1, 0}, 5.0f), true, false},
      {"sphere: out of reach", Shape(2, o, 50.0f), Identity(), Moving({100, 0, 0}, {56, 0, 0}, 5.0f), false,
       false},
      {"box: far above it in z still collides", Shape(4, o, 50.0f, 50.0f, 50.0f), Identity(),
       Moving({0, 0, 1000}, {0, 0, 1000}, 5.0f), true, true},
      {"box: touched at the last position only", Shape(4, o, 50.0f, 50.0f, 50.0f), Identity(),
       Moving({55, 0, 0}, {100, 0, 0}, 10.0f), true, true},
      {"box: clear at both positions", Shape(4, o, 50.0f, 50.0f, 50.0f), Identity(),
       Moving({61, 0, 0}, {100, 0, 0}, 10.0f), false, false},
      {"box: half a turn orders the corners; its centre collides", Shape(4, {100, 0, 0}, 50.0f, 20.0f, 10.0f),
       HalfTurnAt1000(), Moving({900, 0, 0}, {900, 0, 0}, 1.0f), true, true},
      {"box: half a turn; where the unturned box would be", Shape(4, {100, 0, 0}, 50.0f, 20.0f, 10.0f),
       HalfTurnAt1000(), Moving({1100, 0, 0}, {1100, 0, 0}, 1.0f), false, false},
      {"box: a negative dimension orders the corners", Shape(4, o, -50.0f, 50.0f, 50.0f), Identity(),
       Moving({0, 0, 0}, {0, 0, 0}, 1.0f), true, true},
      {"oriented box: a negative dimension orders the corners", Shape(5, o, -50.0f, 50.0f, -50.0f),
       Identity(), Moving({0, 0, 0}, {0, 0, 0}, 1.0f), true, true},
      {"oriented box: half a turn; its centre collides", Shape(5, {100, 0, 0}, 50.0f, 20.0f, 10.0f),
       HalfTurnAt1000(), Moving({900, 0, 0}, {900, 0, 0}, 1.0f), true, true},
      {"cylinder: wholly below its base", Shape(3, {0, 0, 100}, 50.0f, 100.0f), Identity(),
       Moving({0, 0, 40}, {0, 0, 40}, 5.0f), false, false},
      {"cylinder: wholly above its top", Shape(3, {0, 0, 100}, 50.0f, 100.0f), Identity(),
       Moving({0, 0, 260}, {0, 0, 260}, 5.0f), false, false},
      {"cylinder: walking in at mid height", Shape(3, {0, 0, 100}, 50.0f, 100.0f), Identity(),
       Moving({80, 0, 150}, {50, 0, 150}, 5.0f), true, true},
      {"cylinder: walking out with a step shorter than 2r", Shape(3, {0, 0, 100}, 50.0f, 100.0f), Identity(),
       Moving({40, 0, 150}, {45, 0, 150}, 5.0f), true, false},
      {"cylinder: a long move through it with r = 0.001", Shape(3, o, 50.0f, 100.0f), Identity(),
       Moving({-5000, 0, 50}, {5000, 0, 50}, 0.001f), true, true},
      {"cylinder: a long move grazing it within r", Shape(3, o, 50.0f, 100.0f), Identity(),
       Moving({-5000, 50.0005f, 50}, {5000, 50.0005f, 50}, 0.001f), true, true},
      {"cylinder: a long move beside it", Shape(3, o, 50.0f, 100.0f), Identity(),
       Moving({-5000, 60, 50}, {5000, 60, 50}, 0.001f), false, false},
      // Numbers that are not meet nothing (and give no step count to convert).
      {"cylinder: a last position that is not a number", Shape(3, o, 50.0f, 100.0f), Identity(),
       Moving({kNaN, 0, 50}, {10, 0, 50}, 5.0f), false, false},
      {"cylinder: a radius that is not a number", Shape(3, o, 50.0f, 100.0f), Identity(),
       Moving({-5000, 0, 50}, {5000, 0, 50}, kNaN), false, false},
      {"cylinder: a last position at infinity", Shape(3, o, 50.0f, 100.0f), Identity(),
       Moving({-kInf, 0, 50}, {5000, 0, 50}, 5.0f), false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row and returned at the end of the iteration, so no row keeps an
    // instance from the pool.
    Built built(c.shape, c.matrix);
    ASSERT_NE(built.instance, nullptr);
    EXPECT_EQ(built.instance->OnCollisionDynamicSphere(c.sphere), c.collides);
    // The clock starts after the first query, so the limit covers the movement test alone. Walking
    // 10000 units in steps of 2r with r = 0.001 would take five million steps.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(built.instance->OnMovementCollisionDynamicSphere(c.sphere), c.movementCollides);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200))
        << "steps are bounded";
  }
}

// Reads back what the instances stored. The static_casts are unchecked, so the class in each must
// be the one its shape type builds.
TEST(CollisionTest, BuiltShapesInWorldSpace) {
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, 10.0f, 20.0f, 30.0f);

  Built sphere(Shape(2, {1, 2, 3}, 7.0f), move);
  const TSphereData& s = static_cast<CSphereCollisionInstance*>(sphere.instance)->GetAttribute();
  // Exact comparison works here: the sums 1 + 10, 2 + 20 and 3 + 30 are whole numbers that a float
  // holds exactly.
  EXPECT_EQ(s.v3Position, D3DXVECTOR3(11.0f, 22.0f, 33.0f));
  EXPECT_EQ(s.fRadius, 7.0f);

  Built box(Shape(4, {0, 0, 0}, 1.0f, 2.0f, 3.0f), HalfTurnAt1000());
  const TBoxData& b = static_cast<CAABBCollisionInstance*>(box.instance)->GetAttribute();
  // Half a turn flips the signs of x and y: the corner (-1, -2) lands at (1001, 2) and (1, 2) at
  // (999, -2). Without sorting each axis after the transform, minimum and maximum would be
  // swapped.
  EXPECT_LE(b.v3Min.x, b.v3Max.x);
  EXPECT_LE(b.v3Min.y, b.v3Max.y);
  EXPECT_LE(b.v3Min.z, b.v3Max.z);
  EXPECT_NEAR(b.v3Min.x, 999.0f, 1e-3f);
  EXPECT_NEAR(b.v3Max.y, 2.0f, 1e-3f);

  // A quad standing up (turned a quarter about x) has a horizontal normal and inward edge normals.
  CStaticCollisionData wall = Shape(0, {0, 0, 0}, 100.0f, 50.0f);
  const D3DXVECTOR3 xAxis(1.0f, 0.0f, 0.0f);
  D3DXQuaternionRotationAxis(&wall.quatRotation, &xAxis, 3.14159265f / 2.0f);
  Built plane(wall, Identity());
  const TPlaneData& p = static_cast<CPlaneCollisionInstance*>(plane.instance)->GetAttribute();
  // The quarter turn takes the z axis onto the y axis; fabs leaves open to which side the normal
  // points.
  EXPECT_NEAR(std::fabs(p.v3Normal.y), 1.0f, 1e-5f);
  // Corners 0 and 3 lie diagonally opposite, so their midpoint is the centre of the quad.
  const D3DXVECTOR3 centre = (p.v3QuadPosition[0] + p.v3QuadPosition[3]) * 0.5f;
  const D3DXVECTOR3 fromA = centre - p.v3QuadPosition[0], fromD = centre - p.v3QuadPosition[3];
  for (int i = 0; i < 4; ++i) {
    // Inside vectors 0 and 1 are measured from corner 0, vectors 2 and 3 from corner 3. A positive
    // dot product with the way from there to the centre means that the vector points into the
    // quad.
    const D3DXVECTOR3& from = i < 2 ? fromA : fromD;
    EXPECT_GT(D3DXVec3Dot(&p.v3InsideVector[i], &from), 0.0f) << i;
    EXPECT_NEAR(D3DXVec3Dot(&p.v3InsideVector[i], &p.v3Normal), 0.0f, 1e-5f) << i;
  }

  // Types that build nothing: a gap between the known ones, the first past the oriented box, and
  // the largest value. The result is null, so a caller has to check it.
  for (uint32_t type : {1u, 6u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    CStaticCollisionData shape = Shape(type, {0, 0, 0}, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(CBaseCollisionInstance::BuildCollisionInstance(&shape, &move), nullptr);
  }
}

// The adjustment is a vector to add to the current position; zero means that the move stands.
TEST(CollisionTest, MovementAdjustPushesAcrossTheMovement) {
  Built sphere(Shape(2, {0, 0, 0}, 50.0f), Identity());
  // Walking along x into the sphere's edge at y = 40: pushed sideways (along y) only.
  const D3DXVECTOR3 push =
      sphere.instance->OnGetCollisionMovementAdjust(Moving({-100, 40, 0}, {-30, 40, 0}, 5.0f));
  EXPECT_EQ(push.x, 0.0f);
  EXPECT_EQ(push.z, 0.0f);
  EXPECT_NE(push.y, 0.0f);
  // This move ends about 117 from the centre, well beyond the reach of 50 + 5, so nothing is
  // pushed.
  EXPECT_EQ(sphere.instance->OnGetCollisionMovementAdjust(Moving({-100, 40, 0}, {-100, 60, 0}, 5.0f)),
            D3DXVECTOR3(0, 0, 0));

  Built plane(Shape(0, {0, 0, 0}, 200.0f, 200.0f), Identity());
  // Through the floor from z = 20 to z = -10 with r = 5: back to the crossing, then r above it.
  const D3DXVECTOR3 back =
      plane.instance->OnGetCollisionMovementAdjust(Moving({0, 0, 20}, {0, 0, -10}, 5.0f));
  // From z = -10 it takes 10 to get back to the plane and 5 more for the radius, which leaves the
  // sphere at z = 5.
  EXPECT_NEAR(back.z, 15.0f, 1e-4f);
  EXPECT_EQ(plane.instance->OnGetCollisionMovementAdjust(Moving({0, 0, 20}, {50, 0, 20}, 5.0f)),
            D3DXVECTOR3(0, 0, 0));

  // Both ends of this move lie inside the box, and still the box gives no push.
  Built box(Shape(4, {0, 0, 0}, 50.0f, 50.0f, 50.0f), Identity());
  EXPECT_EQ(box.instance->OnGetCollisionMovementAdjust(Moving({0, 0, 0}, {10, 0, 0}, 5.0f)),
            D3DXVECTOR3(0, 0, 0));
}

TEST(CollisionTest, IntersectLineSegments) {
  struct Case {
    const char* name;
    // The two segments, then the expected closest point on each.
    D3DXVECTOR3 a0, a1, b0, b1, pa, pb;
  };
  // Segments 0.05 long count as points and give their first end; the other end would be far
  // outside the tolerance of 1e-4. Parallel segments have many equally close pairs, so the answer
  // is fixed by rule: x from 0 to 10 and from 4 to 20 overlap from 4 to 10, with the middle at 7.
  const Case kCases[] = {
      {"two degenerate segments give their first points",
       {1, 2, 3},
       {1.05f, 2, 3},
       {4, 5, 6},
       {4, 5.05f, 6},
       {1, 2, 3},
       {4, 5, 6}},
      {"perpendicular skew segments",
       {0, 0, 0},
       {1, 0, 0},
       {0.5f, -1, 1},
       {0.5f, 1, 1},
       {0.5f, 0, 0},
       {0.5f, 0, 1}},
      {"a point against a segment", {5, 0, 0}, {5, 0, 0}, {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 0, 0}},
      {"closest points past the ends are clamped",
       {0, 0, 0},
       {1, 0, 0},
       {3, -1, 0},
       {3, 1, 0},
       {1, 0, 0},
       {3, 0, 0}},
      {"parallel segments meet around the middle of their overlap",
       {0, 0, 0},
       {10, 0, 0},
       {4, 1, 0},
       {20, 1, 0},
       {7, 0, 0},
       {7, 1, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 pa, pb;
    IntersectLineSegments(c.a0, c.a1, c.b0, c.b1, pa, pb);
    for (int i = 0; i < 3; ++i) {
      // Indexing from x relies on x, y and z being three consecutive floats.
      EXPECT_NEAR((&pa.x)[i], (&c.pa.x)[i], 1e-4f) << i;
      EXPECT_NEAR((&pb.x)[i], (&c.pb.x)[i], 1e-4f) << i;
    }
  }
}

TEST(CollisionTest, PoolsAreReusedAndDestroyedAtShutdown) {
  CStaticCollisionData shape = Shape(2, {0, 0, 0}, 1.0f);
  const D3DXMATRIX m = Identity();
  CBaseCollisionInstance* first = CBaseCollisionInstance::BuildCollisionInstance(&shape, &m);
  first->Destroy();
  CBaseCollisionInstance* second = CBaseCollisionInstance::BuildCollisionInstance(&shape, &m);
  // Only the addresses are compared; first was handed back and must not be used through its old
  // pointer.
  EXPECT_EQ(first, second) << "a freed instance is taken again first";
  second->Destroy();
  // Both instances are back in the pool by now, so the teardown leaves no pointer in use.
  DestroyCollisionInstanceSystem();
  // The pools start again after the teardown.
  CBaseCollisionInstance* third = CBaseCollisionInstance::BuildCollisionInstance(&shape, &m);
  // Only non-null is required: after the teardown the address may be a different one.
  ASSERT_NE(third, nullptr);
  third->Destroy();
}

}  // namespace
