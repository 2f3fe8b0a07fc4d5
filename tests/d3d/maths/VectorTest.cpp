// Vector functions: normalisation, the three transforms and projection, against double references.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "MathsReference.h"

namespace nerim::test::maths {
namespace {

// Vector normalisation, transforms, projection and the small inline helpers are compared with
// references computed in double. Points are row vectors multiplied from the left, so in a chain of
// matrices the leftmost acts first. Inputs that would lead to a division by zero, a zero vector or
// a zero w, have a fixed result of zero that is checked separately. Random tests guard the
// divisions by w, because a small w magnifies rounding errors. References are taken from the
// inputs before any call that overwrites them.
TEST(Vec3Normalize, TableOfVectorsIncludingZeroTinyAndHuge) {
  struct Case {
    const char* name;
    D3DXVECTOR3 in;
  };
  // Squaring in float fails at both ends: 1e-30 squared is 1e-60, below the smallest denormal of
  // about 1.4e-45, and 3e30 squared is 9e60, above the largest float. In double both fit, so the
  // row (3e30, 4e30, 0) still has a usable reference of (0.6, 0.8, 0).
  const Case kCases[] = {
      {"unit x", {1, 0, 0}},
      {"negative", {-3, 4, 0}},
      {"general", {1.5f, -2.25f, 7}},
      {"tiny, whose float squares underflow", {1e-30f, -2e-30f, 2e-30f}},
      {"denormal", {FLT_TRUE_MIN, 0, 0}},
      {"huge, whose float squares overflow", {3e30f, 4e30f, 0}},
      {"largest float", {FLT_MAX, FLT_MAX, FLT_MAX}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const V3 v = ToV3(c.in);
    const double n = Norm(v);
    const double ref[3] = {v[0] / n, v[1] / n, v[2] / n};
    D3DXVECTOR3 out(9, 9, 9);
    EXPECT_EQ(D3DXVec3Normalize(&out, &c.in), &out);
    EXPECT_TRUE(Near(out, ref, 3, kTol, 0.0));
  }
}

TEST(Vec3Normalize, ZeroVectorGivesZeroNotNaN) {
  // Negative zeros are included because they compare equal to 0 and must take the same path. The
  // checks below accept either sign of zero in the result.
  for (const D3DXVECTOR3& zero : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(-0.0f, 0, -0.0f)}) {
    D3DXVECTOR3 out(5, 5, 5);
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
  }
  D3DXVECTOR2 zero2(0, 0), out2(5, 5);
  EXPECT_EQ(D3DXVec2Normalize(&out2, &zero2), &out2);
  EXPECT_EQ(out2, D3DXVECTOR2(0, 0));
}

TEST(Vec3Normalize, RandomVectorsInPlace) {
  Rng rng(1101);
  for (int i = 0; i < 500; ++i) {
    D3DXVECTOR3 v = rng.Vec3(100.0f);
    const V3 r = ToV3(v);
    const double n = Norm(r);
    const double ref[3] = {r[0] / n, r[1] / n, r[2] / n};
    D3DXVec3Normalize(&v, &v);
    ASSERT_TRUE(Near(v, ref, 3, kTol, 0.0)) << "case " << i;
  }
}

TEST(Vec2Normalize, RandomAndTinyVectors) {
  Rng rng(1102);
  for (int i = 0; i < 300; ++i) {
    D3DXVECTOR2 v(rng.Uniform(-50, 50), rng.Uniform(-50, 50));
    // The first random vector is replaced by one whose float squares underflow. Its length is
    // 5e-30, so the result must be (0.6, -0.8).
    if (i == 0) v = D3DXVECTOR2(3e-30f, -4e-30f);
    const double n = std::hypot(double(v.x), double(v.y));
    const double ref[2] = {v.x / n, v.y / n};
    D3DXVec2Normalize(&v, &v);
    ASSERT_TRUE(Near(v, ref, 2, kTol, 0.0)) << "case " << i;
  }
}

TEST(Vec3Transforms, RandomPointsAndMatricesAgainstReference) {
  Rng rng(1103);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const D3DXMATRIX m = rng.Matrix(10.0f);
    const D3DXVECTOR3 v = rng.Vec3(10.0f);
    const M4 md = FromD3DX(m);
    // With w = 1 the fourth row of the matrix is added as a translation; with w = 0 it drops out,
    // which is the difference between transforming a point and a direction.
    const V4 p = Mul(V4{v.x, v.y, v.z, 1.0}, md);
    const V4 n = Mul(V4{v.x, v.y, v.z, 0.0}, md);
    const double scale = 100.0;  // magnitudes of the products summed

    D3DXVECTOR4 out4;
    EXPECT_EQ(D3DXVec3Transform(&out4, &v, &m), &out4);
    EXPECT_TRUE(Near(out4, p.data(), 4, kTol, scale));

    D3DXVECTOR3 outN;
    EXPECT_EQ(D3DXVec3TransformNormal(&outN, &v, &m), &outN);
    EXPECT_TRUE(Near(outN, n.data(), 3, kTol, scale));

    const D3DXVECTOR4 v4 = rng.Vec4(10.0f);
    const V4 q = Mul(V4{v4.x, v4.y, v4.z, v4.w}, md);
    D3DXVECTOR4 out44;
    EXPECT_EQ(D3DXVec4Transform(&out44, &v4, &m), &out44);
    EXPECT_TRUE(Near(out44, q.data(), 4, kTol, scale));

    // Near w = 0 the division magnifies the rounding error of both operands, so such draws are
    // passed over. For the rest the scale is divided by w as well: 100 becomes 50 when w is 2.
    if (std::fabs(p[3]) > 1.0) {
      const double c[3] = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
      D3DXVECTOR3 outC;
      EXPECT_EQ(D3DXVec3TransformCoord(&outC, &v, &m), &outC);
      EXPECT_TRUE(Near(outC, c, 3, 1e-4, scale / std::fabs(p[3])));
    }
  }
}

TEST(Vec3Transforms, OutputMayBeTheInput) {
  Rng rng(1104);
  const D3DXMATRIX m = rng.WellConditioned();
  const D3DXVECTOR3 v = rng.Vec3(5.0f);
  D3DXVECTOR3 separate, inPlace = v;
  D3DXVec3TransformCoord(&separate, &v, &m);
  D3DXVec3TransformCoord(&inPlace, &inPlace, &m);
  EXPECT_EQ(separate, inPlace);
  D3DXVec3TransformNormal(&separate, &v, &m);
  // The previous call left a transformed point here, so the input is restored before the second
  // function is tried.
  inPlace = v;
  D3DXVec3TransformNormal(&inPlace, &inPlace, &m);
  EXPECT_EQ(separate, inPlace);
  D3DXVECTOR4 v4 = rng.Vec4(5.0f), sep4;
  D3DXVec4Transform(&sep4, &v4, &m);
  D3DXVec4Transform(&v4, &v4, &m);
  EXPECT_EQ(sep4, v4);
}

TEST(Vec3TransformCoord, ZeroWGivesZeroVector) {
  // Fourth column all zero: w is 0 for every point.
  D3DXMATRIX m(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0);
  const D3DXVECTOR3 v(1, -2, 3);
  D3DXVECTOR3 out(7, 7, 7);
  D3DXVec3TransformCoord(&out, &v, &m);
  // Before the division the point is (24, 27, 30), so the zeros come from the handling of w = 0
  // and not from the numerators.
  EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));
  EXPECT_FALSE(std::isnan(out.x));
}

TEST(Vec3TransformCoord, DividesByW) {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  m._44 = 4.0f;
  m._41 = 2.0f;
  const D3DXVECTOR3 v(2, 4, 8);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  // The translated point is (4, 4, 8) and w is 4, hence (1, 1, 2). The values are exact in float.
  EXPECT_EQ(out, D3DXVECTOR3(1, 1, 2));
}

D3DVIEWPORT9 Viewport(DWORD x, DWORD y, DWORD w, DWORD h, float minZ, float maxZ) {
  D3DVIEWPORT9 vp;
  vp.X = x;
  vp.Y = y;
  vp.Width = w;
  vp.Height = h;
  vp.MinZ = minZ;
  vp.MaxZ = maxZ;
  return vp;
}

TEST(Vec3Project, NullMatricesMapOriginToViewportCentreAtMinZ) {
  const D3DVIEWPORT9 vp = Viewport(10, 20, 640, 480, 0.25f, 0.75f);
  const D3DXVECTOR3 origin(0, 0, 0);
  D3DXVECTOR3 out;
  EXPECT_EQ(D3DXVec3Project(&out, &origin, &vp, nullptr, nullptr, nullptr), &out);
  // Clip coordinates from -1 to 1 are spread over the viewport: x = 10 + (1 + 0) * 320 = 330, y =
  // 20 + (1 - 0) * 240 = 260, and z = 0 maps to MinZ.
  EXPECT_EQ(out, D3DXVECTOR3(330, 260, 0.25f));

  // The corners of clip space land on the viewport's corners, y pointing down.
  const D3DXVECTOR3 corner(-1, 1, 1);
  D3DXVec3Project(&out, &corner, &vp, nullptr, nullptr, nullptr);
  EXPECT_EQ(out, D3DXVECTOR3(10, 20, 0.75f));

  // Without a viewport the projected coordinates come back as they are.
  const D3DXVECTOR3 v(0.5f, -0.25f, 0.125f);
  D3DXVec3Project(&out, &v, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(out, v);
}

TEST(Vec3Project, CombinesWorldViewProjectionInThatOrder) {
  Rng rng(1105);
  const D3DVIEWPORT9 vp = Viewport(0, 0, 800, 600, 0.0f, 1.0f);
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    const D3DXMATRIX world = rng.WellConditioned(), view = rng.WellConditioned();
    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovRH(&proj, 1.0f, 4.0f / 3.0f, 0.5f, 100.0f);
    const D3DXVECTOR3 v = rng.Vec3(2.0f);
    const M4 all = Mul(Mul(FromD3DX(world), FromD3DX(view)), FromD3DX(proj));
    const V4 p = Mul(V4{v.x, v.y, v.z, 1.0}, all);
    if (std::fabs(p[3]) < 0.5) continue;
    // Half the viewport is 400 by 300, and y is subtracted because screen rows grow downwards.
    // Depth needs no further mapping since MinZ is 0 and MaxZ is 1.
    const double ref[3] = {(1.0 + p[0] / p[3]) * 400.0, (1.0 - p[1] / p[3]) * 300.0, p[2] / p[3]};
    D3DXVECTOR3 out;
    // The matrices are passed as projection, view, world, the reverse of the order in which they
    // are applied.
    D3DXVec3Project(&out, &v, &vp, &proj, &view, &world);
    EXPECT_TRUE(Near(out, ref, 3, 1e-3, 50.0 / std::fabs(p[3])));

    // Each factor left out is the identity.
    const M4 wv = Mul(FromD3DX(world), FromD3DX(view));
    const V4 q = Mul(V4{v.x, v.y, v.z, 1.0}, wv);
    // These quotients are used only once w has passed the check below; a zero w would merely give
    // an infinity or NaN that is never read.
    const double refNoProj[3] = {q[0] / q[3], q[1] / q[3], q[2] / q[3]};
    if (std::fabs(q[3]) > 0.5) {
      // The output doubles as the input here, so this call covers writing in place as well.
      D3DXVECTOR3 out2 = v;
      D3DXVec3Project(&out2, &out2, nullptr, nullptr, &view, &world);
      EXPECT_TRUE(Near(out2, refNoProj, 3, 1e-3, 50.0 / std::fabs(q[3])));
    }
  }
}

TEST(Vec3Project, ZeroWGivesZeroBeforeTheViewport) {
  D3DXMATRIX proj;
  D3DXMatrixPerspectiveFovRH(&proj, 1.0f, 1.0f, 1.0f, 10.0f);
  const D3DXVECTOR3 onEyePlane(1, 1, 0);  // w = -z = 0
  const D3DVIEWPORT9 vp = Viewport(0, 0, 100, 50, 0.0f, 1.0f);
  D3DXVECTOR3 out;
  D3DXVec3Project(&out, &onEyePlane, &vp, &proj, nullptr, nullptr);
  // The projected point is set to (0, 0, 0) first and then mapped like any other, so it lands on
  // the viewport's centre: (1 + 0) * 50 and (1 - 0) * 25. A result of (0, 0, 0) would mean the
  // viewport step was skipped.
  EXPECT_EQ(out, D3DXVECTOR3(50, 25, 0));
}

TEST(VectorInlines, AgainstReference) {
  Rng rng(1106);
  for (int i = 0; i < 200; ++i) {
    const D3DXVECTOR3 a = rng.Vec3(10), b = rng.Vec3(10);
    const V3 ad = ToV3(a), bd = ToV3(b);
    EXPECT_NEAR(D3DXVec3Dot(&a, &b), Dot(ad, bd), 1e-4);
    EXPECT_NEAR(D3DXVec3Length(&a), Norm(ad), 1e-5);
    EXPECT_NEAR(D3DXVec3LengthSq(&a), Dot(ad, ad), 1e-3);
    D3DXVECTOR3 c = a;
    D3DXVec3Cross(&c, &c, &b);  // the output may be the first input
    // The reference uses the double copies of a and b, which the in-place call cannot have
    // changed.
    const V3 cd = Cross(ad, bd);
    EXPECT_TRUE(Near(c, cd.data(), 3, 1e-5, 100.0));
    D3DXVECTOR3 l;
    D3DXVec3Lerp(&l, &a, &b, 0.25f);
    const double ld[3] = {ad[0] + 0.25 * (bd[0] - ad[0]), ad[1] + 0.25 * (bd[1] - ad[1]),
                          ad[2] + 0.25 * (bd[2] - ad[2])};
    EXPECT_TRUE(Near(l, ld, 3, 1e-6, 10.0));
    D3DXVECTOR3 lo, hi;
    D3DXVec3Minimize(&lo, &a, &b);
    D3DXVec3Maximize(&hi, &a, &b);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(lo[k], std::min(a[k], b[k]));
      EXPECT_EQ(hi[k], std::max(a[k], b[k]));
    }
  }
  const D3DXVECTOR2 x(1, 0), y(0, 1);
  // The value is x1 * y2 - x2 * y1, positive when the second vector lies counter-clockwise from
  // the first, so swapping the arguments flips the sign.
  EXPECT_EQ(D3DXVec2CCW(&x, &y), 1.0f);
  EXPECT_EQ(D3DXVec2CCW(&y, &x), -1.0f);
  const D3DXVECTOR4 v4(1, 2, 2, 4);
  // The squares 1 + 4 + 4 + 16 add up to 25, a perfect square, so the length can be compared
  // exactly.
  EXPECT_EQ(D3DXVec4Length(&v4), 5.0f);
  EXPECT_EQ(D3DXVec4Dot(&v4, &v4), 25.0f);
}

}  // namespace
}  // namespace nerim::test::maths
