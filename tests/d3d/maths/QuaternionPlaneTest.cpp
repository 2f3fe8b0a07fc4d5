// Quaternions (axis, yaw-pitch-roll, product, interpolation) and plane normalisation, against
// double references.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "MathsReference.h"

namespace nerim::test::maths {
namespace {

// D3DX quaternion and plane functions are run on random and tabulated inputs, and their float
// results are held against values worked out in double. Several rotation checks compare matrices
// instead of quaternions, because q and -q are the same rotation and give the same matrix.
// Products read in row-vector order: the first operand is applied first, for quaternions as for
// matrices. The product and the interpolation must also give exactly the same values when the
// output is one of the inputs. Each random test makes its own Rng, so the tests share no state and
// can run in any order.
TEST(QuaternionRotationAxis, RotatesLikeRodrigues) {
  Rng rng(1301);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const D3DXVECTOR3 axis = rng.Vec3(10);
    const float angle = rng.Uniform(-7, 7);
    D3DXQUATERNION q;
    EXPECT_EQ(D3DXQuaternionRotationAxis(&q, &axis, angle), &q);
    // The axis is not unit length, so the reference divides by its norm before scaling by the sine
    // of the half angle. For axis (0, 0, 2) and a half turn this gives (0, 0, 1, 0).
    const V3 k = Scale(ToV3(axis), 1.0 / Norm(ToV3(axis)));
    const double ref[4] = {k[0] * std::sin(angle / 2.0), k[1] * std::sin(angle / 2.0),
                           k[2] * std::sin(angle / 2.0), std::cos(angle / 2.0)};
    EXPECT_TRUE(Near(q, ref, 4, kTol));
    // As a matrix it is the rotation of the same axis and angle.
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    EXPECT_TRUE(Near(m, RotationRef(ToV3(axis), angle), 1e-5));
  }
}

// With no direction to scale, x, y and z must come out as 0 while w is still cos(angle / 2), about
// 0.878 here, so the result is not a unit quaternion. The output starts at 9 to show that all four
// components are written.
TEST(QuaternionRotationAxis, ZeroAxisKeepsOnlyTheCosine) {
  const D3DXVECTOR3 zero(0, 0, 0);
  D3DXQUATERNION q(9, 9, 9, 9);
  D3DXQuaternionRotationAxis(&q, &zero, 1.0f);
  EXPECT_EQ(q, D3DXQUATERNION(0, 0, 0, std::cos(0.5f)));
}

TEST(QuaternionRotationYawPitchRoll, MatchesTheMatrixBuilder) {
  Rng rng(1302);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const float yaw = rng.Uniform(-4, 4), pitch = rng.Uniform(-4, 4), roll = rng.Uniform(-4, 4);
    D3DXQUATERNION q;
    EXPECT_EQ(D3DXQuaternionRotationYawPitchRoll(&q, yaw, pitch, roll), &q);
    EXPECT_NEAR(D3DXQuaternionLength(&q), 1.0, 1e-6);
    // Vectors are rows, so the leftmost factor acts first: roll about z, then pitch about x, then
    // yaw about y. The arguments of the D3DX call come in the opposite order.
    const M4 ref = Mul(Mul(RotationRef({0, 0, 1}, roll), RotationRef({1, 0, 0}, pitch)),
                       RotationRef({0, 1, 0}, yaw));
    // The matrix is built from q by the double reference, not by D3DXMatrixRotationQuaternion, so
    // an error in that function cannot hide one in the yaw-pitch-roll builder.
    EXPECT_TRUE(Near(ToD3DX(QuaternionMatrixRef(ToQ(q))), ref, 1e-5));
  }
}

TEST(QuaternionMultiply, RotatesByTheFirstThenTheSecond) {
  const D3DXVECTOR3 ex(1, 0, 0), ey(0, 1, 0);
  D3DXQUATERNION qx, qy, q;
  D3DXQuaternionRotationAxis(&qx, &ex, 0.7f);
  D3DXQuaternionRotationAxis(&qy, &ey, -1.3f);
  EXPECT_EQ(D3DXQuaternionMultiply(&q, &qx, &qy), &q);
  D3DXMATRIX fromQ, rx, ry;
  D3DXMatrixRotationQuaternion(&fromQ, &q);
  D3DXMatrixRotationX(&rx, 0.7f);
  D3DXMatrixRotationAxis(&ry, &ey, -1.3f);
  EXPECT_TRUE(Near(fromQ, FromD3DX(rx * ry), 1e-6));
}

TEST(QuaternionMultiply, RandomProductsAgainstHamilton) {
  Rng rng(1303);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const D3DXQUATERNION a(rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-3, 3));
    const D3DXQUATERNION b(rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-3, 3));
    // The Hamilton product applies its right operand first, so the operands are swapped to match
    // D3DXQuaternionMultiply.
    const Q ref = Hamilton(ToQ(b), ToQ(a));  // a first, then b
    D3DXQUATERNION out;
    D3DXQuaternionMultiply(&out, &a, &b);
    // Each component is a sum of four products of values up to 3 in magnitude, so 4 * 3 * 3 = 36
    // bounds its size.
    EXPECT_TRUE(Near(out, ref.data(), 4, kTol, 36.0));
    EXPECT_EQ(a * b, out);
    // The output may be either input.
    D3DXQUATERNION left = a, right = b;
    // Every output component depends on all four components of both inputs, so storing x before
    // the others are computed would spoil them. Both input positions are tried.
    D3DXQuaternionMultiply(&left, &left, &b);
    D3DXQuaternionMultiply(&right, &a, &right);
    EXPECT_EQ(left, out);
    EXPECT_EQ(right, out);
  }
}

TEST(QuaternionMultiply, MatrixOfProductIsProductOfMatrices) {
  Rng rng(1304);
  for (int i = 0; i < 200; ++i) {
    // Unit quaternions are needed here: the usual quaternion-to-matrix formula turns products into
    // products only when the lengths are 1.
    const D3DXQUATERNION a = rng.UnitQuaternion(), b = rng.UnitQuaternion();
    D3DXQUATERNION ab;
    D3DXQuaternionMultiply(&ab, &a, &b);
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &ab);
    ASSERT_TRUE(Near(m, Mul(QuaternionMatrixRef(ToQ(a)), QuaternionMatrixRef(ToQ(b))), 1e-5)) << i;
  }
}

// Gives the angle in radians of the rotation that leads from a to b, as twice the arc cosine of
// their normalised dot product. The absolute value makes q and -q count as equal, and the cap at 1
// keeps acos from returning NaN when rounding lifts the ratio slightly above 1. Neither quaternion
// may be zero.
double AngleBetween(const D3DXQUATERNION& a, const D3DXQUATERNION& b) {
  const double d = std::fabs(QDot(ToQ(a), ToQ(b))) / std::sqrt(QDot(ToQ(a), ToQ(a)) * QDot(ToQ(b), ToQ(b)));
  return 2.0 * std::acos(std::min(1.0, d));
}

TEST(QuaternionSlerp, RandomPairsAgainstReference) {
  Rng rng(1305);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const D3DXQUATERNION a = rng.UnitQuaternion(), b = rng.UnitQuaternion();
    // The range reaches a quarter beyond both ends, so extrapolation is compared with the
    // reference too.
    const float t = rng.Uniform(-0.25f, 1.25f);
    D3DXQUATERNION out;
    EXPECT_EQ(D3DXQuaternionSlerp(&out, &a, &b, t), &out);
    const Q ref = SlerpRef(ToQ(a), ToQ(b), t);
    EXPECT_TRUE(Near(out, ref.data(), 4, 2e-5));
  }
}

TEST(QuaternionSlerp, EndpointsAndOutputAliasing) {
  Rng rng(1306);
  const D3DXQUATERNION a = rng.UnitQuaternion(), b = rng.UnitQuaternion();
  D3DXQUATERNION out;
  D3DXQuaternionSlerp(&out, &a, &b, 0.0f);
  EXPECT_TRUE(Near(out, ToQ(a).data(), 4, 1e-6));
  D3DXQuaternionSlerp(&out, &a, &b, 1.0f);
  // Interpolation takes the shorter way round, so when the dot product is negative it heads for
  // -b, and that is what t = 1 returns.
  const double sign = QDot(ToQ(a), ToQ(b)) < 0 ? -1.0 : 1.0;
  const double bRef[4] = {sign * b.x, sign * b.y, sign * b.z, sign * b.w};
  EXPECT_TRUE(Near(out, bRef, 4, 1e-6));
  D3DXQUATERNION inPlace = a;
  D3DXQuaternionSlerp(&inPlace, &inPlace, &b, 0.3f);
  D3DXQuaternionSlerp(&out, &a, &b, 0.3f);
  EXPECT_EQ(inPlace, out);
}

// The slerp weights divide by the sine of the angle between the quaternions, which is 0 for
// identical inputs and tiny for close ones. These rows check that neither NaN nor a wrong length
// comes out of that division.
TEST(QuaternionSlerp, NearlyEqualRotationsStayFiniteAndUnit) {
  const D3DXVECTOR3 axis(0.3f, -0.5f, 0.8f);
  struct Case {
    const char* name;
    float angle2;  // rotation of the second quaternion; the first is 0.4 rad
  };
  const Case kCases[] = {
      {"identical", 0.4f},
      {"one ulp apart", std::nextafter(0.4f, 1.0f)},
      {"1e-4 apart", 0.4001f},
      {"1e-2 apart", 0.41f},
  };
  D3DXQUATERNION a;
  D3DXQuaternionRotationAxis(&a, &axis, 0.4f);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    D3DXQUATERNION b;
    D3DXQuaternionRotationAxis(&b, &axis, c.angle2);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
      D3DXQUATERNION out;
      D3DXQuaternionSlerp(&out, &a, &b, t);
      for (int k = 0; k < 4; ++k) ASSERT_TRUE(std::isfinite(out[k]));
      EXPECT_NEAR(D3DXQuaternionLength(&out), 1.0, 1e-5);
      D3DXQUATERNION expected;
      // Both rotations share one axis, so slerp moves the angle linearly: from 0.4 to 0.41 at t =
      // 0.25 it is 0.4025.
      D3DXQuaternionRotationAxis(&expected, &axis, 0.4f + t * (c.angle2 - 0.4f));
      EXPECT_LT(AngleBetween(out, expected), 2e-3);
    }
  }
}

TEST(QuaternionSlerp, NearHalfTurnsAndOppositeSigns) {
  const D3DXVECTOR3 axis(0, 0, 1);
  const D3DXQUATERNION identity(0, 0, 0, 1);
  struct Case {
    const char* name;
    float angle;   // rotation of the second quaternion about z; negative: exactly (0, 0, 1, 0)
    bool negate;   // the second given as -q, the same rotation
    double midpoint;  // rotation angle expected at t = 0.5, about +z
  };
  // The dot product with the identity is just w, the cosine of half the angle. Slightly over a
  // half turn it is negative, so b is flipped and becomes a turn of kPi - 1e-3 the other way,
  // whose half is the negative midpoint listed. A negated b flips back in the same manner, and a
  // full turn has w = -1 and flips to the identity.
  const Case kCases[] = {
      {"half turn, exactly: dot 0", -1.0f, false, kPi / 2},
      {"just under a half turn", float(kPi) - 1e-3f, false, (kPi - 1e-3) / 2},
      {"just over a half turn takes the shorter way round", float(kPi) + 1e-3f, false, -(kPi - 1e-3) / 2},
      {"second given negated", 1.0f, true, 0.5},
      {"negated and nearly equal", 1e-4f, true, 0.5e-4},
      {"full turn: the same rotation as identity", float(2 * kPi), false, 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    D3DXQUATERNION b;
    D3DXQuaternionRotationAxis(&b, &axis, c.angle);
    // The quaternion is written out because float(kPi) lies slightly above pi: the cosine of its
    // half is about -4e-8 instead of 0, and that sign would send the interpolation the other way
    // round.
    if (c.angle < 0) b = D3DXQUATERNION(0, 0, 1, 0);
    if (c.negate) b = -b;
    D3DXQUATERNION out;
    D3DXQuaternionSlerp(&out, &identity, &b, 0.5f);
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(std::isfinite(out[k]));
    EXPECT_NEAR(D3DXQuaternionLength(&out), 1.0, 1e-5);
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &out);
    EXPECT_TRUE(Near(m, RotationRef({0, 0, 1}, c.midpoint), 1e-4));
  }
}

TEST(QuaternionInlines, ConjugateDotLengthIdentity) {
  D3DXQUATERNION q(1, -2, 3, 4), c;
  EXPECT_EQ(D3DXQuaternionConjugate(&c, &q), &c);
  EXPECT_EQ(c, D3DXQUATERNION(-1, 2, -3, 4));
  EXPECT_EQ(D3DXQuaternionDot(&q, &c), -1.0f - 4.0f - 9.0f + 16.0f);
  EXPECT_EQ(D3DXQuaternionLengthSq(&q), 30.0f);
  EXPECT_FALSE(D3DXQuaternionIsIdentity(&q));
  D3DXQuaternionIdentity(&q);
  EXPECT_TRUE(D3DXQuaternionIsIdentity(&q));
  // q times its conjugate is the identity rotation, scaled by the squared length.
  Rng rng(1307);
  const D3DXQUATERNION u = rng.UnitQuaternion();
  D3DXQUATERNION uc, p;
  D3DXQuaternionConjugate(&uc, &u);
  D3DXQuaternionMultiply(&p, &u, &uc);
  EXPECT_TRUE(Near(p, std::array<double, 4>{0, 0, 0, 1}.data(), 4, 1e-6));
}

TEST(PlaneNormalize, TableIncludingZeroNormal) {
  struct Case {
    const char* name;
    D3DXPLANE in;
    double out[4];
  };
  // The length is taken from the normal alone and divides d as well: (3, 4, 0, 10) has length 5,
  // so d becomes 2. A zero normal clears d too. In the tiny row the squares, near 1e-59, underflow
  // in float, yet the length 5e-30 must still be found to give d = 0.2.
  const Case kCases[] = {
      {"already unit", {0, 1, 0, -5}, {0, 1, 0, -5}},
      {"scaled", {0, 0, 2, 4}, {0, 0, 1, 2}},
      {"general", {3, 4, 0, 10}, {0.6, 0.8, 0, 2}},
      {"zero normal", {0, 0, 0, 7}, {0, 0, 0, 0}},
      {"tiny normal", {3e-30f, 0, -4e-30f, 1e-30f}, {0.6, 0, -0.8, 0.2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    D3DXPLANE out(9, 9, 9, 9);
    EXPECT_EQ(D3DXPlaneNormalize(&out, &c.in), &out);
    EXPECT_TRUE(Near(out, c.out, 4, 1e-6));
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(std::isnan(out[k]));
  }
}

TEST(PlaneNormalize, RandomPlanesGiveSignedDistances) {
  Rng rng(1308);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    D3DXPLANE p(rng.Uniform(-9, 9), rng.Uniform(-9, 9), rng.Uniform(-9, 9), rng.Uniform(-9, 9));
    // The reference has to be taken before p is normalised in place, since the original
    // coefficients are gone afterwards.
    const double n = Norm({p.a, p.b, p.c});
    const double ref[4] = {p.a / n, p.b / n, p.c / n, p.d / n};
    const D3DXVECTOR3 v = rng.Vec3(10);
    D3DXPlaneNormalize(&p, &p);  // in place
    EXPECT_TRUE(Near(p, ref, 4, kTol, 1.0));
    const double dist = ref[0] * v.x + ref[1] * v.y + ref[2] * v.z + ref[3];
    EXPECT_NEAR(D3DXPlaneDotCoord(&p, &v), dist, 1e-4);
    EXPECT_NEAR(D3DXPlaneDotNormal(&p, &v), dist - ref[3], 1e-4);
    const D3DXVECTOR4 v4(v, 0.5f);
    // The three dot functions differ in the weight given to d: 1 for a point, 0 for a direction,
    // and w for a four-component vector. With w = 0.5 half of d is missing from the distance.
    EXPECT_NEAR(D3DXPlaneDot(&p, &v4), dist - ref[3] / 2, 1e-4);
  }
}

}  // namespace
}  // namespace nerim::test::maths
