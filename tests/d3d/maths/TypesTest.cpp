// The D3DX types: layouts shared with the Direct3D records, operators, colour conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "MathsReference.h"

namespace nerim::test::maths {
namespace {

// Pins down the memory layout, element access, operators and colour conversions of the D3DX types.
// Layout is settled by static_assert, so a mismatch stops the build before a test runs; the rest
// is checked at run time. Operands are mainly small integers and powers of two, whose float
// results are exact, which is why plain equality is used for the arithmetic. Near appears only for
// colour functions on decimal fractions such as 0.2, which float cannot hold exactly.
TEST(MathTypes, LayoutsMatchTheDirect3DRecords) {
  static_assert(sizeof(D3DXVECTOR2) == 8 && sizeof(D3DXVECTOR3) == 12 && sizeof(D3DXVECTOR4) == 16);
  static_assert(sizeof(D3DXMATRIX) == 64 && sizeof(D3DXQUATERNION) == 16 && sizeof(D3DXPLANE) == 16);
  static_assert(sizeof(D3DXCOLOR) == 16);
  static_assert(std::is_trivially_copyable_v<D3DXVECTOR3> && std::is_trivially_copyable_v<D3DXMATRIX>);
  static_assert(std::is_standard_layout_v<D3DXVECTOR3> && std::is_standard_layout_v<D3DXCOLOR>);
  // Derivation lets a D3DX object be passed wherever a pointer or reference to the plain Direct3D
  // record is expected, without a copy.
  static_assert(std::is_base_of_v<D3DVECTOR, D3DXVECTOR3> && std::is_base_of_v<D3DMATRIX, D3DXMATRIX>);
  static_assert(offsetof(D3DXQUATERNION, w) == 12 && offsetof(D3DXPLANE, d) == 12);
  static_assert(offsetof(D3DXCOLOR, r) == offsetof(D3DCOLORVALUE, r) &&
                offsetof(D3DXCOLOR, a) == offsetof(D3DCOLORVALUE, a));

  D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  // Storage is row by row, and the named fields count from 1 while the indices count from 0. Row
  // 2, column 3 is therefore m[1][2] and flat element 1 * 4 + 2 = 6, which holds 7.
  EXPECT_EQ(m._23, 7.0f);
  EXPECT_EQ(m.m[1][2], 7.0f);
  EXPECT_EQ(m(3, 0), 13.0f);
  // The call operator must return a reference, so that the write reaches _41 itself.
  m(3, 0) = -1;
  EXPECT_EQ(m._41, -1.0f);
  const float* f = m;
  EXPECT_EQ(f[6], 7.0f);
  EXPECT_EQ(D3DXMATRIX(f), m);

  const D3DVECTOR base = {1, 2, 3};
  const D3DXVECTOR3 v(base);
  EXPECT_EQ(v, D3DXVECTOR3(1, 2, 3));
  const float arr[4] = {4, 5, 6, 7};
  EXPECT_EQ(D3DXVECTOR4(arr), D3DXVECTOR4(4, 5, 6, 7));
  EXPECT_EQ(D3DXVECTOR4(base, 9), D3DXVECTOR4(1, 2, 3, 9));
  EXPECT_EQ(D3DXQUATERNION(arr), D3DXQUATERNION(4, 5, 6, 7));
  EXPECT_EQ(D3DXPLANE(arr), D3DXPLANE(4, 5, 6, 7));
}

TEST(MathTypes, VectorOperators) {
  const D3DXVECTOR3 a(1, 2, 3), b(4, -5, 6);
  EXPECT_EQ(a + b, D3DXVECTOR3(5, -3, 9));
  EXPECT_EQ(a - b, D3DXVECTOR3(-3, 7, -3));
  EXPECT_EQ(a * 2.0f, D3DXVECTOR3(2, 4, 6));
  EXPECT_EQ(2.0f * a, D3DXVECTOR3(2, 4, 6));
  EXPECT_EQ(b / 2.0f, D3DXVECTOR3(2, -2.5f, 3));
  EXPECT_EQ(-a, D3DXVECTOR3(-1, -2, -3));
  EXPECT_EQ(+a, a);
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a == b);
  D3DXVECTOR3 c = a;
  // Adding b and then taking a away gives back exactly b, since (5, -3, 9) - (1, 2, 3) = (4, -5,
  // 6) has no rounding.
  c += b;
  c -= a;
  EXPECT_EQ(c, b);
  c *= 4;
  c /= 2;
  EXPECT_EQ(c, b * 2.0f);

  const D3DXVECTOR2 p(1, 2), q(3, 4);
  EXPECT_EQ(p + q, D3DXVECTOR2(4, 6));
  EXPECT_EQ(q / 2.0f - p, D3DXVECTOR2(0.5f, 0));
  const D3DXVECTOR4 r(1, 2, 3, 4);
  EXPECT_EQ(r * 0.5f + r, D3DXVECTOR4(1.5f, 3, 4.5f, 6));
  EXPECT_EQ(-r, D3DXVECTOR4(-1, -2, -3, -4));
}

TEST(MathTypes, MatrixQuaternionPlaneOperators) {
  const D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  // Neither matrix nor quaternion products commute in general, so the identity is tried on both
  // sides.
  EXPECT_EQ(m * id, m);
  EXPECT_EQ(id * m, m);
  EXPECT_EQ((m + m) / 2.0f, m);
  EXPECT_EQ(m - m, m * 0.0f);
  EXPECT_EQ(-m, m * -1.0f);
  EXPECT_EQ(2.0f * m, m + m);
  EXPECT_TRUE(m != id);

  const D3DXQUATERNION q(1, 2, 3, 4);
  EXPECT_EQ(q + q, q * 2.0f);
  EXPECT_EQ(q - q, D3DXQUATERNION(0, 0, 0, 0));
  EXPECT_EQ(2.0f * q / 2.0f, q);
  const D3DXQUATERNION ident(0, 0, 0, 1);
  EXPECT_EQ(q * ident, q);
  EXPECT_EQ(ident * q, q);

  const D3DXPLANE p(1, -2, 3, -4);
  EXPECT_EQ(-p, D3DXPLANE(-1, 2, -3, 4));
  EXPECT_EQ(p * 2.0f, D3DXPLANE(2, -4, 6, -8));
  D3DXPLANE s;
  // Scaling covers d as well as the normal, giving (0.5, -1, 1.5, -2).
  EXPECT_EQ(D3DXPlaneScale(&s, &p, 0.5f), &s);
  EXPECT_EQ(s, p / 2.0f);
}

TEST(D3DXColor, FromAndToPackedArgb) {
  const D3DXCOLOR c(0x80FF4000u);
  EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  // Every channel value survives the round trip.
  for (DWORD v = 0; v < 256; ++v) {
    // The four bytes follow different sequences, so swapped channels would show: v = 1 gives
    // 0x01FE070D. As 7 and 13 are odd, their multiples modulo 256 run through every byte value,
    // just as v and 255 - v do.
    const DWORD argb = (v << 24) | ((255 - v) << 16) | (((v * 7) & 0xff) << 8) | ((v * 13) & 0xff);
    EXPECT_EQ(DWORD(D3DXCOLOR(argb)), argb) << v;
  }
}

TEST(D3DXColor, ConversionClampsAndRounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    D3DXCOLOR in;
    DWORD out;
  };
  // Inputs are listed r, g, b, a, but the packed value puts alpha in the top byte. Each channel is
  // clamped to 0..1, multiplied by 255, raised by 0.5 and truncated: 0.0019 gives 0.98 and so 0,
  // while 0.0021 gives 1.04 and so 1. NaN needs its own row because it fails every ordered
  // comparison, and converting it to an integer is undefined.
  const Case kCases[] = {
      {"white", {1, 1, 1, 1}, 0xFFFFFFFFu},
      {"above one clamps", {2, 1.5f, 100, 1.01f}, 0xFFFFFFFFu},
      {"negative clamps to zero", {-1, -0.01f, -100, -2}, 0x00000000u},
      {"half rounds up: 127.5 + 0.5 = 128", {0.5f, 0.5f, 0.5f, 0.5f}, 0x80808080u},
      {"just below a half step truncates", {0.2f, 0.0019f, 0.0021f, 0.0f}, 0x00330001u},
      {"channel order a r g b", {0.0f, 1.0f, 0.0f, 1.0f}, 0xFF00FF00u},
      {"infinities clamp", {inf, -inf, 0, 0}, 0x00FF0000u},
      {"NaN gives zero", {nan, 1, 1, nan}, 0x0000FFFFu},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DWORD(c.in), c.out);
  }
}

TEST(D3DXColor, ColourValueAccessAndFunctions) {
  D3DXCOLOR c(0.25f, 0.5f, 0.75f, 1.0f);
  // The reference names the same storage as c, so a write through it must be visible in c.
  D3DCOLORVALUE& cv = c;
  cv.g = 0.125f;
  EXPECT_EQ(c.g, 0.125f);
  const D3DCOLORVALUE* pcv = c;
  EXPECT_EQ(pcv->b, 0.75f);
  EXPECT_EQ(D3DXCOLOR(cv), c);

  const D3DXCOLOR a(0.2f, 0.4f, 0.6f, 0.8f), b(0.5f, 0.5f, 0.5f, 0.5f);
  D3DXCOLOR out;
  // Only the colour channels are replaced by 1 - value; alpha stays at 0.8.
  EXPECT_EQ(D3DXColorNegative(&out, &a), &out);
  EXPECT_TRUE(Near(out, std::array<double, 4>{0.8, 0.6, 0.4, 0.8}.data(), 4, 1e-6));
  D3DXColorModulate(&out, &a, &b);
  EXPECT_TRUE(Near(out, std::array<double, 4>{0.1, 0.2, 0.3, 0.4}.data(), 4, 1e-6));
  D3DXColorLerp(&out, &a, &b, 0.5f);
  EXPECT_TRUE(Near(out, std::array<double, 4>{0.35, 0.45, 0.55, 0.65}.data(), 4, 1e-6));
  D3DXColorAdd(&out, &a, &b);
  EXPECT_EQ(out, a + b);
  D3DXColorSubtract(&out, &a, &b);
  EXPECT_EQ(out, a - b);
  D3DXColorScale(&out, &a, 2.0f);
  EXPECT_EQ(out, a * 2.0f);
}

}  // namespace
}  // namespace nerim::test::maths
