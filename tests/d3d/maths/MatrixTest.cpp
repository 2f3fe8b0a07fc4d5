// Matrix functions: product, transpose, determinant, inverse and the builders, against double
// references built from the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MathsReference.h"

namespace nerim::test::maths {
namespace {

bool SameBits(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST(MatrixMultiply, RandomProductsAgainstReference) {
  // A fixed seed repeats the same inputs on each run, so the case number in a failure message is
  // enough to find the matrices again.
  Rng rng(1201);
  for (int i = 0; i < 300; ++i) {
    const D3DXMATRIX a = rng.Matrix(10), b = rng.Matrix(10);
    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixMultiply(&out, &a, &b), &out);
    // Each element is a sum of four products of up to 10 x 10, hence the scale of 400. The terms
    // can cancel to a result near 0 while their rounding errors remain, so a tolerance relative to
    // the result alone would be too tight.
    ASSERT_TRUE(Near(out, Mul(FromD3DX(a), FromD3DX(b)), kTol, 400.0)) << "case " << i;
    // The operator is the same product.
    EXPECT_TRUE(SameBits(a * b, out));
  }
}

// Each output element needs a full row of one factor and a full column of the other. A product
// written directly into an aliased input would overwrite entries that later elements still need.
TEST(MatrixMultiply, OutputMayBeEitherInput) {
  Rng rng(1202);
  const D3DXMATRIX a = rng.Matrix(3), b = rng.Matrix(3);
  D3DXMATRIX expected;
  D3DXMatrixMultiply(&expected, &a, &b);
  D3DXMATRIX left = a, right = b;
  D3DXMatrixMultiply(&left, &left, &right);
  EXPECT_TRUE(SameBits(left, expected));
  // The previous product replaced left, so it has to be set back to a. Right was only read and
  // still holds b.
  left = a;
  D3DXMatrixMultiply(&right, &left, &right);
  EXPECT_TRUE(SameBits(right, expected));
  D3DXMATRIX both = a;
  D3DXMatrixMultiply(&both, &both, &both);
  // Here the product is a x a, for which no bitwise result was computed, so the double reference
  // is used. The scale of 40 covers four products of up to 3 x 3, which is 36.
  EXPECT_TRUE(Near(both, Mul(FromD3DX(a), FromD3DX(a)), kTol, 40.0));
  D3DXMATRIX op = a;
  op *= b;
  EXPECT_TRUE(SameBits(op, expected));
}

TEST(MatrixMultiply, FirstFactorAppliesFirstToRowVectors) {
  D3DXMATRIX t, s, ts, st;
  D3DXMatrixTranslation(&t, 1, 0, 0);
  D3DXMatrixScaling(&s, 2, 2, 2);
  // With row vectors the left factor acts first. Under ts the origin moves to (1,0,0) and is then
  // doubled to (2,0,0). Under st the scaling leaves the origin where it is and the move gives
  // (1,0,0). These small integers are exact in float, so plain equality works.
  D3DXMatrixMultiply(&ts, &t, &s);
  D3DXMatrixMultiply(&st, &s, &t);
  const D3DXVECTOR3 origin(0, 0, 0);
  D3DXVECTOR3 p;
  D3DXVec3TransformCoord(&p, &origin, &ts);
  EXPECT_EQ(p, D3DXVECTOR3(2, 0, 0));  // moved, then scaled
  D3DXVec3TransformCoord(&p, &origin, &st);
  EXPECT_EQ(p, D3DXVECTOR3(1, 0, 0));
}

TEST(MatrixTranspose, InPlaceAndSeparate) {
  Rng rng(1203);
  const D3DXMATRIX a = rng.Matrix(5);
  D3DXMATRIX out, inPlace = a;
  EXPECT_EQ(D3DXMatrixTranspose(&out, &a), &out);
  D3DXMatrixTranspose(&inPlace, &inPlace);
  // Transposing only moves values, so equality is exact. In place, writing an element without
  // saving it first would lose its mirror partner, and comparing with the untouched a would show
  // that.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(out.m[i][j], a.m[j][i]);
      EXPECT_EQ(inPlace.m[i][j], a.m[j][i]);
    }
}

TEST(MatrixDeterminant, RandomAndStructuredMatrices) {
  Rng rng(1204);
  for (int i = 0; i < 300; ++i) {
    const D3DXMATRIX m = rng.Matrix(4);
    const double ref = DeterminantRef(FromD3DX(m));
    // Error bounded by the terms' size: 24 products of four entries up to 4.
    EXPECT_NEAR(D3DXMatrixfDeterminant(&m), ref, 1e-5 * 24 * 256) << "case " << i;
    // Both names must give the same float, with no tolerance.
    EXPECT_EQ(D3DXMatrixDeterminant(&m), D3DXMatrixfDeterminant(&m));
  }
  struct Case {
    const char* name;
    D3DXMATRIX m;
    float det;
  };
  // The entries are small integers, so the arithmetic is exact in float and the results are
  // compared with EXPECT_EQ. For the perspective-like matrix, the upper block gives 2 x 3 = 6 and
  // the lower block gives (-1)(0) - (-1)(-2) = -2, so the determinant is -12.
  const Case kCases[] = {
      {"identity", D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1},
      {"scaling", D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1), 24},
      {"two rows swapped", D3DXMATRIX(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), -1},
      {"translation", D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, -8, 9, 1), 1},
      {"perspective-like", D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0), -12},
      {"zero row", D3DXMATRIX(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3), 0},
      {"equal rows", D3DXMATRIX(1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(D3DXMatrixfDeterminant(&c.m), c.det);
  }
}

TEST(MatrixInverse, RandomMatricesAgainstGaussJordan) {
  Rng rng(1205);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    // The generator adds 4 to the size of each diagonal entry, while the other three entries in a
    // row sum to at most 3. The diagonal therefore dominates and the matrix cannot be singular, so
    // the ASSERT on the reference holds for any seed.
    const D3DXMATRIX m = rng.WellConditioned();
    M4 ref;
    ASSERT_TRUE(InverseRef(FromD3DX(m), &ref));
    D3DXMATRIX out;
    float det = 0;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &m), &out);
    // The tolerance is relative to the determinant itself, because its size varies from one matrix
    // to the next.
    EXPECT_NEAR(det, DeterminantRef(FromD3DX(m)), 1e-5 * std::fabs(DeterminantRef(FromD3DX(m))));
    EXPECT_TRUE(Near(out, ref, 1e-5));
    // And it is an inverse: m x out is the identity.
    EXPECT_TRUE(Near(m * out, Identity(), 1e-5));
  }
}

TEST(MatrixInverse, InverseOfTheBuilders) {
  struct Case {
    const char* name;
    M4 m;
  };
  // The matrices are built in double and narrowed to float for the call, while the reference
  // inverts the double version. The allowed error must therefore cover the narrowing too, and the
  // scale of 10 makes it at least 1e-4 per element.
  const Case kCases[] = {
      {"translation", TranslationRef(3, -4, 5)},
      {"scaling", ScalingRef(0.5, 8, -2)},
      {"rotation", RotationRef({1, 2, 3}, 0.7)},
      {"rigid", Mul(RotationRef({0, 1, 0}, 2.0), TranslationRef(10, 20, 30))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    M4 ref;
    ASSERT_TRUE(InverseRef(c.m, &ref));
    const D3DXMATRIX m = ToD3DX(c.m);
    D3DXMATRIX out;
    ASSERT_EQ(D3DXMatrixInverse(&out, nullptr, &m), &out);  // null determinant pointer is fine
    EXPECT_TRUE(Near(out, ref, 1e-5, 10.0));
  }
}

TEST(MatrixInverse, SingularMatricesReturnNullWriteZeroAndLeaveOutput) {
  struct Case {
    const char* name;
    D3DXMATRIX m;
  };
  // These determinants must come out as exactly 0. Small integer entries make that possible,
  // because the products in the cases with equal rows or dependent columns cancel without a
  // rounding remainder.
  const Case kCases[] = {
      {"zero row", D3DXMATRIX(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3)},
      {"zero column", D3DXMATRIX(1, 0, 3, 4, 5, 0, 7, 8, 9, 0, 2, 3, 4, 0, 6, 1)},
      {"equal rows", D3DXMATRIX(1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3)},
      {"all zero", D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
      {"projection onto a plane", D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"fourth column zero", D3DXMATRIX(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Sixteen different values make any partial write to the output visible.
    D3DXMATRIX out(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DXMATRIX before = out;
    // The determinant starts at 123 to show that 0 is written even though the function fails. Only
    // the matrix output is left alone.
    float det = 123.0f;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &c.m), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_TRUE(SameBits(out, before));
    // The failure path must also cope with a null determinant pointer, and it must still leave the
    // output untouched.
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &c.m), nullptr);
    EXPECT_TRUE(SameBits(out, before));
  }
}

TEST(MatrixInverse, InPlaceIntoTheInput) {
  Rng rng(1206);
  const D3DXMATRIX m = rng.WellConditioned();
  D3DXMATRIX separate, inPlace = m;
  float det1 = 0, det2 = 0;
  D3DXMatrixInverse(&separate, &det1, &m);
  // The same input goes through the same arithmetic, so the results must agree to the bit. A
  // difference would mean that the function read elements of the input after overwriting them.
  EXPECT_EQ(D3DXMatrixInverse(&inPlace, &det2, &inPlace), &inPlace);
  EXPECT_TRUE(SameBits(separate, inPlace));
  EXPECT_EQ(det1, det2);

  // A singular matrix inverted in place stays as it was.
  D3DXMATRIX singular(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3);
  const D3DXMATRIX before = singular;
  // In place, leaving the output alone means keeping the caller's matrix. Singularity therefore
  // has to be detected before anything is written.
  EXPECT_EQ(D3DXMatrixInverse(&singular, nullptr, &singular), nullptr);
  EXPECT_TRUE(SameBits(singular, before));
}

TEST(MatrixInverse, SmallButRegularDeterminantStillInverts) {
  // A uniform scale of 0.01: determinant 1e-8, far from 0 in float.
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, 0.01f, 0.01f, 0.01f);
  // The scaling builder leaves _44 at 1, so it is set by hand to make the determinant 0.01 to the
  // fourth power, 1e-8. An inverse that treated determinants under some small fixed threshold as
  // zero would wrongly refuse this matrix.
  m._44 = 0.01f;
  D3DXMATRIX out;
  float det = 0;
  ASSERT_EQ(D3DXMatrixInverse(&out, &det, &m), &out);
  EXPECT_NEAR(det, 1e-8, 1e-13);
  M4 ref = ScalingRef(100, 100, 100);
  // The reference builder also leaves its last diagonal element at 1, while the inverse of 0.01
  // there is 100.
  ref[3][3] = 100;
  EXPECT_TRUE(Near(out, ref, 1e-5));
}

TEST(MatrixBuilders, ScalingAndTranslation) {
  D3DXMATRIX m;
  EXPECT_EQ(D3DXMatrixScaling(&m, 2, -3, 4), &m);
  // A tolerance of 0 demands exact values, which is fair because the builders only place their
  // arguments and constants.
  EXPECT_TRUE(Near(m, ScalingRef(2, -3, 4), 0.0));
  EXPECT_EQ(D3DXMatrixTranslation(&m, 5, 6, -7), &m);
  EXPECT_TRUE(Near(m, TranslationRef(5, 6, -7), 0.0));
}

TEST(MatrixBuilders, RotationsAgainstRodrigues) {
  Rng rng(1207);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    // The range passes a full turn of about 6.28 in both directions, so angles outside a single
    // period are covered as well.
    const float angle = rng.Uniform(-7, 7);
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixRotationX(&m, angle), &m);
    EXPECT_TRUE(Near(m, RotationRef({1, 0, 0}, angle), kTol));
    EXPECT_EQ(D3DXMatrixRotationZ(&m, angle), &m);
    EXPECT_TRUE(Near(m, RotationRef({0, 0, 1}, angle), kTol));
    // The axis is deliberately not of unit length. The function has to normalise it, as the
    // reference does, or the matrix would pick up a scale.
    const D3DXVECTOR3 axis = rng.Vec3(5);
    EXPECT_EQ(D3DXMatrixRotationAxis(&m, &axis, angle), &m);
    EXPECT_TRUE(Near(m, RotationRef(ToV3(axis), angle), kTol));
  }
}

TEST(MatrixBuilders, RotationIsCounterClockwiseLookingDownTheAxis) {
  // A quarter turn about +Z takes +X to +Y; about +X it takes +Y to +Z.
  D3DXMATRIX m;
  D3DXVECTOR3 p;
  const D3DXVECTOR3 ex(1, 0, 0), ey(0, 1, 0);
  // The float nearest to a quarter turn is not exact, so its cosine is a tiny non-zero number.
  // That is why the checks allow 1e-6 instead of asking for 0 and 1.
  D3DXMatrixRotationZ(&m, float(kPi / 2));
  D3DXVec3TransformCoord(&p, &ex, &m);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 1, 1e-6);
  D3DXMatrixRotationX(&m, float(kPi / 2));
  D3DXVec3TransformCoord(&p, &ey, &m);
  EXPECT_NEAR(p.y, 0, 1e-6);
  EXPECT_NEAR(p.z, 1, 1e-6);
}

TEST(MatrixBuilders, RotationAxisOfZeroLength) {
  const D3DXVECTOR3 zero(0, 0, 0);
  D3DXMATRIX m;
  // With a zero axis the terms that contain the axis vanish and only the cosine stays on the
  // diagonal, about 0.878 for 0.5. The bitwise comparison also shows that no NaN comes from
  // dividing by the zero length, and that the empty elements are positive zeros.
  D3DXMatrixRotationAxis(&m, &zero, 0.5f);
  const float c = std::cos(0.5f);
  EXPECT_TRUE(SameBits(m, D3DXMATRIX(c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1)));
}

TEST(MatrixBuilders, RotationQuaternionAgainstSandwichProduct) {
  Rng rng(1208);
  for (int i = 0; i < 200; ++i) {
    const D3DXQUATERNION q = rng.UnitQuaternion();
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixRotationQuaternion(&m, &q), &m);
    // The reference rotates each basis vector as q v q* and uses the images as rows, so it does
    // not share the expanded matrix formula with the function.
    ASSERT_TRUE(Near(m, QuaternionMatrixRef(ToQ(q)), kTol)) << "case " << i;
  }
  // Not normalised first: a quaternion of length 2 about X gives the published formula's values.
  const D3DXQUATERNION q(2, 0, 0, 0);
  D3DXMATRIX m;
  D3DXMatrixRotationQuaternion(&m, &q);
  EXPECT_EQ(m._11, 1.0f);
  // The element is 1 - 2(x² + z²), which is 1 - 2 x 4 = -7 for x = 2. Had the quaternion been
  // normalised first, the value would be -1, that of a half turn.
  EXPECT_EQ(m._22, -7.0f);
  EXPECT_EQ(m._33, -7.0f);
}

TEST(MatrixBuilders, YawPitchRollIsRollThenPitchThenYaw) {
  Rng rng(1209);
  for (int i = 0; i < 200; ++i) {
    const float yaw = rng.Uniform(-4, 4), pitch = rng.Uniform(-4, 4), roll = rng.Uniform(-4, 4);
    // The arguments come as yaw, pitch, roll but act in the opposite order. With row vectors the
    // leftmost factor acts first, so roll about Z stands on the left and yaw about Y on the right.
    const M4 ref = Mul(Mul(RotationRef({0, 0, 1}, roll), RotationRef({1, 0, 0}, pitch)),
                       RotationRef({0, 1, 0}, yaw));
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll), &m);
    ASSERT_TRUE(Near(m, ref, kTol)) << "case " << i;
  }
}

TEST(MatrixTransformation, AgainstTheCompositionWithInverses) {
  Rng rng(1210);
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    const D3DXVECTOR3 sc = rng.Vec3(5), rc = rng.Vec3(5), t = rng.Vec3(5);
    const D3DXVECTOR3 s(rng.Uniform(0.2f, 3), rng.Uniform(0.2f, 3), rng.Uniform(0.2f, 3));
    const D3DXQUATERNION sr = rng.UnitQuaternion(), r = rng.UnitQuaternion();
    const M4 msc = TranslationRef(sc.x, sc.y, sc.z);
    const M4 msr = QuaternionMatrixRef(ToQ(sr));
    const M4 mrc = TranslationRef(rc.x, rc.y, rc.z);
    M4 mscInv, msrInv, mrcInv;
    // The inverses come from general elimination and not from negating the offsets or conjugating
    // the quaternion, so a sign mistake in such a shortcut cannot hide in the reference.
    ASSERT_TRUE(InverseRef(msc, &mscInv));
    ASSERT_TRUE(InverseRef(msr, &msrInv));
    ASSERT_TRUE(InverseRef(mrc, &mrcInv));
    // The factors act from left to right. The first five scale along axes turned by sr around the
    // centre sc, the next three rotate by r around rc, and the translation comes last. Matrix
    // products do not commute, so the order must be kept.
    const M4 chain[] = {mscInv, msrInv, ScalingRef(s.x, s.y, s.z), msr, msc, mrcInv,
                        QuaternionMatrixRef(ToQ(r)), mrc, TranslationRef(t.x, t.y, t.z)};
    M4 ref = Identity();
    for (const M4& f : chain) ref = Mul(ref, f);
    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixTransformation(&out, &sc, &sr, &s, &rc, &r, &t), &out);
    EXPECT_TRUE(Near(out, ref, 2e-5, 10.0));
  }
}

TEST(MatrixTransformation, NullArgumentsStandForIdentity) {
  const D3DXVECTOR3 s(2, 3, 4), t(1, 2, 3), rc(1, 0, 0), sc(0, 1, 0);
  D3DXQUATERNION r;
  const D3DXVECTOR3 zAxis(0, 0, 1);
  D3DXQuaternionRotationAxis(&r, &zAxis, float(kPi / 2));
  struct Case {
    const char* name;
    // The members are grouped by type, so the initialisers below run sc, s, rc, t, sr, r. The
    // function takes them in a different order, and the call in the loop rearranges them.
    const D3DXVECTOR3 *sc, *s, *rc, *t;
    const D3DXQUATERNION *sr, *r;
    M4 ref;
  };
  // In the centred scaling, y goes to 3(y - 1) + 1, so y = 1 stays fixed. In the centred rotation
  // the origin moves to (-1,0,0), turns to (0,-1,0) and ends at (1,-1,0). A scaling rotation
  // without scaling is undone by its own inverse, which leaves the identity.
  const Case kCases[] = {
      {"all null", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Identity()},
      {"translation only", nullptr, nullptr, nullptr, &t, nullptr, nullptr, TranslationRef(1, 2, 3)},
      {"scaling only", nullptr, &s, nullptr, nullptr, nullptr, nullptr, ScalingRef(2, 3, 4)},
      {"scaling about a centre", &sc, &s, nullptr, nullptr, nullptr, nullptr,
       Mul(Mul(TranslationRef(0, -1, 0), ScalingRef(2, 3, 4)), TranslationRef(0, 1, 0))},
      {"rotation about a centre", nullptr, nullptr, &rc, nullptr, nullptr, &r,
       Mul(Mul(TranslationRef(-1, 0, 0), RotationRef({0, 0, 1}, kPi / 2)), TranslationRef(1, 0, 0))},
      {"scaling rotation without scaling", nullptr, nullptr, nullptr, nullptr, &r, nullptr, Identity()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX out;
    D3DXMatrixTransformation(&out, c.sc, c.sr, c.s, c.rc, c.r, c.t);
    EXPECT_TRUE(Near(out, c.ref, 1e-6, 1.0));
  }
}

TEST(MatrixLookAtRH, CameraBasisAgainstReference) {
  Rng rng(1211);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const D3DXVECTOR3 eye = rng.Vec3(50), at = rng.Vec3(50), up = rng.Vec3(1);
    const V3 e = ToV3(eye);
    // In a right-handed view the camera looks along its negative z axis, so z points from the
    // target back to the eye.
    const V3 zd = Add(e, Scale(ToV3(at), -1.0));
    const V3 z = Scale(zd, 1.0 / Norm(zd));
    const V3 xc = Cross(ToV3(up), z);
    // The up vector is not normalised, so this also skips cases where it is very short. Dividing
    // by such a small length would magnify the float error beyond the tolerance.
    if (Norm(xc) < 0.05) continue;  // up nearly along the view: badly conditioned
    const V3 x = Scale(xc, 1.0 / Norm(xc));
    const V3 y = Cross(z, x);
    M4 ref = Identity();
    // The camera axes fill the columns, so that a row vector times the matrix gives its dot
    // product with each axis.
    for (int k = 0; k < 3; ++k) {
      ref[k][0] = x[k];
      ref[k][1] = y[k];
      ref[k][2] = z[k];
    }
    // The last row is minus the eye's coordinate along each axis, which cancels the eye's position
    // and sends it to the origin.
    ref[3][0] = -Dot(x, e);
    ref[3][1] = -Dot(y, e);
    ref[3][2] = -Dot(z, e);
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixLookAtRH(&m, &eye, &at, &up), &m);
    EXPECT_TRUE(Near(m, ref, 1e-4, 1.0));

    // The eye goes to the origin and the target onto the negative z axis.
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &at, &m);
    EXPECT_NEAR(p.x, 0, 1e-3);
    EXPECT_NEAR(p.y, 0, 1e-3);
    // The view transform keeps lengths, so the target ends up as far down the axis as it was from
    // the eye.
    EXPECT_NEAR(p.z, -Norm(zd), 1e-3);
  }
}

TEST(MatrixLookAtRH, DegenerateAxesBecomeZero) {
  const D3DXVECTOR3 eye(1, 2, 3), up(0, 1, 0);
  D3DXMATRIX m;
  // Eye on the target: z is zero, so x = up x 0 is zero too, and y = 0.
  D3DXMatrixLookAtRH(&m, &eye, &eye, &up);
  EXPECT_TRUE(Near(m, M4{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}}, 0.0));
  // Up along the view: x is zero, z is kept.
  const D3DXVECTOR3 below(1, 0, 3);
  D3DXMatrixLookAtRH(&m, &eye, &below, &up);
  // The eye minus the target is (0,2,0), so z is (0,1,0), parallel to up, and the cross product
  // vanishes. The z column keeps its 1 in the second row, and its last entry is -(0 x 1 + 1 x 2 +
  // 0 x 3) = -2.
  EXPECT_TRUE(Near(m, M4{{{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, -2, 1}}}, 0.0));
  // Normalising a zero vector by plain division would compute 0 / 0 and spread NaN through the
  // matrix.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FALSE(std::isnan(m.m[i][j]));
}

TEST(ProjectionBuilders, PerspectiveFovRHMapsNearToZeroAndFarToOne) {
  const float fovY = 0.9f, aspect = 1.6f, zn = 0.5f, zf = 200.0f;
  D3DXMATRIX m;
  EXPECT_EQ(D3DXMatrixPerspectiveFovRH(&m, fovY, aspect, zn, zf), &m);
  // This is the tangent of half of fovY, about 0.483: the half height of the view at distance 1.
  const double h = std::tan(0.45);
  struct Case {
    const char* name;
    D3DXVECTOR3 in;
    double out[3];
  };
  // Visible points have negative z. At the near plane the half height is 0.5 x 0.483, about 0.24,
  // and a point there must land on y = 1. At the far plane the half width also takes the aspect,
  // 200 x 0.483 x 1.6, about 155, and must land on x = 1.
  const Case kCases[] = {
      {"near centre", {0, 0, -zn}, {0, 0, 0}},
      {"far centre", {0, 0, -zf}, {0, 0, 1}},
      {"top edge of the near plane", {0, float(zn * h), -zn}, {0, 1, 0}},
      {"right edge of the far plane", {float(zf * h * aspect), 0, -zf}, {1, 0, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &c.in, &m);
    EXPECT_TRUE(Near(p, c.out, 3, 1e-5));
  }
  // This element makes w equal to -z, the distance in front of the camera, and the zero in _44
  // adds no constant to it. The divide by w is what produces the perspective.
  EXPECT_EQ(m._34, -1.0f);
  EXPECT_EQ(m._44, 0.0f);
  EXPECT_EQ(m._12, 0.0f);
}

TEST(ProjectionBuilders, OrthoRHAndOffCenter) {
  D3DXMATRIX m;
  EXPECT_EQ(D3DXMatrixOrthoRH(&m, 8, 4, 1, 11), &m);
  D3DXVECTOR3 p;
  // The view volume is 8 wide and 4 high around the axis, so x = 4 and y = -2 lie on its edges and
  // map to 1 and -1. Depth 1 maps to 0 and depth 11 to 1.
  const D3DXVECTOR3 a(4, -2, -1), b(-4, 2, -11);
  D3DXVec3TransformCoord(&p, &a, &m);
  // The temporary array lives until the end of the full expression, so the pointer from data()
  // stays valid throughout the call to Near.
  EXPECT_TRUE(Near(p, std::array<double, 3>{1, -1, 0}.data(), 3, 1e-6));
  D3DXVec3TransformCoord(&p, &b, &m);
  EXPECT_TRUE(Near(p, std::array<double, 3>{-1, 1, 1}.data(), 3, 1e-6));

  EXPECT_EQ(D3DXMatrixOrthoOffCenterRH(&m, 10, 30, -5, 15, 2, 4), &m);
  // The centre is the midpoint of each range: (10 + 30) / 2 = 20, (-5 + 15) / 2 = 5, and depth 3
  // between 2 and 4. Orthographic depth is linear, so it maps to (3 - 2) / (4 - 2) = 0.5.
  const D3DXVECTOR3 lowLeftNear(10, -5, -2), topRightFar(30, 15, -4), centre(20, 5, -3);
  D3DXVec3TransformCoord(&p, &lowLeftNear, &m);
  EXPECT_TRUE(Near(p, std::array<double, 3>{-1, -1, 0}.data(), 3, 1e-6));
  D3DXVec3TransformCoord(&p, &topRightFar, &m);
  EXPECT_TRUE(Near(p, std::array<double, 3>{1, 1, 1}.data(), 3, 1e-6));
  D3DXVec3TransformCoord(&p, &centre, &m);
  EXPECT_TRUE(Near(p, std::array<double, 3>{0, 0, 0.5}.data(), 3, 1e-6));
  // With 1 here and 0 in _34, w stays 1 for each point, so distance does not change its size.
  EXPECT_EQ(m._44, 1.0f);
  EXPECT_EQ(m._34, 0.0f);
}

TEST(MatrixInlines, IdentityAndIsIdentity) {
  D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_FALSE(D3DXMatrixIsIdentity(&m));
  EXPECT_EQ(D3DXMatrixIdentity(&m), &m);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
  EXPECT_TRUE(Near(m, Identity(), 0.0));
  // The identity test is exact and has no tolerance: an off-diagonal element as small as 1e-7 is
  // enough to fail it.
  m._43 = 1e-7f;
  EXPECT_FALSE(D3DXMatrixIsIdentity(&m));
}

}  // namespace
}  // namespace nerim::test::maths
