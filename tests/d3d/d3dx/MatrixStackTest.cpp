// The D3DX 9 matrix stack checked against double-precision products computed here (row vectors:
// T x M applies T first), its object rules, and FVF vertex sizes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "d3dx9.h"

namespace {

using M4 = std::array<double, 16>;

// Checks ID3DXMatrixStack against reference matrices computed in double precision, and
// D3DXGetFVFVertexSize against a table of sizes. The helpers build row-major matrices for row
// vectors, ToD3DX feeds them to the stack and ExpectNear reads its top back through this
// conversion. Stack owns the interface under test and checks its last release. The tests cover
// push and pop, multiplication on either side, composition order, null arguments and reference
// counts.
M4 FromD3DX(const D3DXMATRIX& m) {
  M4 out{};
  for (int i = 0; i < 16; ++i) out[i] = m.m[i / 4][i % 4];
  return out;
}
// Row-major product; with row vectors a acts first and b second. The sums rely on out starting at
// zero.
M4 Mul(const M4& a, const M4& b) {
  M4 out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) out[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
  return out;
}
M4 Identity() {
  M4 m{};
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}
// For row vectors the offsets sit in the fourth row, elements 12 to 14, not in the last column.
M4 Translation(double x, double y, double z) {
  M4 m = Identity();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}
M4 Scaling(double x, double y, double z) {
  M4 m = Identity();
  m[0] = x, m[5] = y, m[10] = z;
  return m;
}
// Right-handed rotation about a unit axis for row vectors (Rodrigues, transposed).
M4 AxisRotation(double x, double y, double z, double a) {
  // Callers may pass an axis of any length but zero: (1, 2, 2) has length 3 and is divided down to
  // a unit vector.
  const double len = std::sqrt(x * x + y * y + z * z);
  x /= len, y /= len, z /= len;
  const double c = std::cos(a), s = std::sin(a), t = 1 - c;
  M4 m = Identity();
  // The sine signs fix the direction. About Z the first row is (cos a, sin a, 0), so a positive
  // angle turns X towards Y; swapping the signs would give the transpose, the opposite rotation.
  m[0] = t * x * x + c, m[1] = t * x * y + s * z, m[2] = t * x * z - s * y;
  m[4] = t * x * y - s * z, m[5] = t * y * y + c, m[6] = t * y * z + s * x;
  m[8] = t * x * z + s * y, m[9] = t * y * z - s * x, m[10] = t * z * z + c;
  return m;
}

// The tolerance covers the stack's float arithmetic against doubles here. Failures name row and
// column from 1, so index 6 prints as element 23. The null assertion leaves just this helper, and
// the calling test goes on.
void ExpectNear(const D3DXMATRIX* got, const M4& want) {
  ASSERT_NE(got, nullptr);
  const M4 g = FromD3DX(*got);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(g[i], want[i], 1e-5) << "element " << i / 4 + 1 << i % 4 + 1;
}

D3DXMATRIX ToD3DX(const M4& m) {
  D3DXMATRIX out;
  for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = float(m[i]);
  return out;
}

// Holds one reference for the length of a test. The destructor expects it to be the last, so a
// test that takes more must drop them first. A failed creation leaves s null, and nothing is
// released.
struct Stack {
  ID3DXMatrixStack* s = nullptr;
  Stack() { EXPECT_EQ(D3DXCreateMatrixStack(0, &s), D3D_OK); }
  ~Stack() {
    if (s) {
      EXPECT_EQ(s->Release(), 0u);
    }
  }
};

TEST(MatrixStackTest, FreshStackHoldsIdentityAndNeverEmpties) {
  Stack st;
  ExpectNear(st.s->GetTop(), Identity());
  // The bottom entry cannot be popped: the call fails and the matrix stays as it was.
  EXPECT_EQ(st.s->Pop(), D3DERR_INVALIDCALL);
  ExpectNear(st.s->GetTop(), Identity());
  // Push copies the top, so the translation changes the copy and the Pop below brings the identity
  // back.
  EXPECT_EQ(st.s->Push(), D3D_OK);
  EXPECT_EQ(st.s->Translate(1, 0, 0), D3D_OK);
  ExpectNear(st.s->GetTop(), Translation(1, 0, 0));
  EXPECT_EQ(st.s->Pop(), D3D_OK);
  ExpectNear(st.s->GetTop(), Identity());
  EXPECT_EQ(st.s->Pop(), D3DERR_INVALIDCALL);
}

TEST(MatrixStackTest, OperationsMultiplyOnTheRightAndLocalFormsOnTheLeft) {
  // The start must not be the identity, or multiplying on the left and on the right would give the
  // same matrix and the two forms could not be told apart.
  const M4 start = Mul(Translation(2, -1, 0.5), AxisRotation(0, 0, 1, 0.3));
  // These have to equal the literals in the yaw, pitch and roll lambdas below, since the expected
  // matrix is built from them.
  const double yaw = 0.4, pitch = -0.7, roll = 1.1;
  // Yaw about Y, pitch about X, roll about Z: roll first for row vectors.
  const M4 ypr =
      Mul(Mul(AxisRotation(0, 0, 1, roll), AxisRotation(1, 0, 0, pitch)), AxisRotation(0, 1, 0, yaw));
  const M4 other = Mul(Scaling(1, 2, 3), Translation(0, 4, 0));
  const D3DXMATRIX otherD = ToD3DX(other);
  // Deliberately not a unit vector: RotateAxis has to normalise it, as AxisRotation does for the
  // expected matrix.
  const D3DXVECTOR3 axis(1, 2, 2);
  struct Case {
    const char* name;
    std::function<HRESULT(ID3DXMatrixStack*)> op;
    M4 m;
    // Picks the side: true expects m x start, false expects start x m.
    bool local;
  };
  const std::vector<Case> kCases = {
      {"MultMatrix", [&](ID3DXMatrixStack* s) { return s->MultMatrix(&otherD); }, other, false},
      {"MultMatrixLocal", [&](ID3DXMatrixStack* s) { return s->MultMatrixLocal(&otherD); }, other, true},
      {"RotateAxis", [&](ID3DXMatrixStack* s) { return s->RotateAxis(&axis, 0.9f); },
       AxisRotation(1, 2, 2, 0.9), false},
      {"RotateAxisLocal", [&](ID3DXMatrixStack* s) { return s->RotateAxisLocal(&axis, 0.9f); },
       AxisRotation(1, 2, 2, 0.9), true},
      {"RotateYawPitchRoll", [&](ID3DXMatrixStack* s) { return s->RotateYawPitchRoll(0.4f, -0.7f, 1.1f); },
       ypr, false},
      {"RotateYawPitchRollLocal",
       [&](ID3DXMatrixStack* s) { return s->RotateYawPitchRollLocal(0.4f, -0.7f, 1.1f); }, ypr, true},
      {"Scale", [](ID3DXMatrixStack* s) { return s->Scale(2, 3, 4); }, Scaling(2, 3, 4), false},
      {"ScaleLocal", [](ID3DXMatrixStack* s) { return s->ScaleLocal(2, 3, 4); }, Scaling(2, 3, 4), true},
      {"Translate", [](ID3DXMatrixStack* s) { return s->Translate(5, 6, 7); }, Translation(5, 6, 7), false},
      {"TranslateLocal", [](ID3DXMatrixStack* s) { return s->TranslateLocal(5, 6, 7); }, Translation(5, 6, 7),
       true},
  };
  (void)yaw, (void)pitch, (void)roll;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new stack for each row keeps one operation's result from feeding the next.
    Stack st;
    const D3DXMATRIX startD = ToD3DX(start);
    ASSERT_EQ(st.s->LoadMatrix(&startD), D3D_OK);
    ASSERT_EQ(c.op(st.s), D3D_OK);
    ExpectNear(st.s->GetTop(), c.local ? Mul(c.m, start) : Mul(start, c.m));
  }
}

TEST(MatrixStackTest, TransformsComposeInCallOrderForRowVectors) {
  // Translate then Scale: a point moves first, then grows.
  Stack st;
  // The point's x goes 1 + 1 = 2, then 2 x 2 = 4. In the opposite order it would be 1 x 2 + 1 = 3,
  // so x is the coordinate that shows the order.
  st.s->Translate(1, 0, 0);
  st.s->Scale(2, 2, 2);
  D3DXVECTOR3 p(1, 1, 1), out;
  D3DXVec3TransformCoord(&out, &p, st.s->GetTop());
  EXPECT_NEAR(out.x, 4, 1e-6);
  EXPECT_NEAR(out.y, 2, 1e-6);
  EXPECT_NEAR(out.z, 2, 1e-6);
  st.s->LoadIdentity();
  ExpectNear(st.s->GetTop(), Identity());
}

TEST(MatrixStackTest, NullArgumentsAndObjectRules) {
  ID3DXMatrixStack* s = reinterpret_cast<ID3DXMatrixStack*>(0x1);
  // A non-zero flags value is refused, and the dummy pointer set above must come back null.
  EXPECT_EQ(D3DXCreateMatrixStack(1, &s), D3DERR_INVALIDCALL);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(D3DXCreateMatrixStack(0, nullptr), E_POINTER);

  Stack st;
  // A copy, because GetTop returns a pointer into the stack; the refused calls below must leave
  // the matrix equal to it.
  const M4 before = FromD3DX(*st.s->GetTop());
  EXPECT_EQ(st.s->LoadMatrix(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(st.s->MultMatrix(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(st.s->MultMatrixLocal(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(st.s->RotateAxis(nullptr, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(st.s->RotateAxisLocal(nullptr, 1), D3DERR_INVALIDCALL);
  ExpectNear(st.s->GetTop(), before);

  void* out = nullptr;
  EXPECT_EQ(st.s->QueryInterface(IID_ID3DXMatrixStack, &out), D3D_OK);
  EXPECT_EQ(out, st.s);
  EXPECT_EQ(st.s->QueryInterface(IID_IUnknown, &out), D3D_OK);
  // The two successful queries raised the count from 1 to 3, so these releases return 2 and 1 and
  // leave the reference that Stack drops.
  EXPECT_EQ(st.s->Release(), 2u);
  EXPECT_EQ(st.s->Release(), 1u);
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(st.s->QueryInterface(IID_ID3DXMesh, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(st.s->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(st.s->AddRef(), 2u);
  EXPECT_EQ(st.s->Release(), 1u);
}

TEST(FvfVertexSizeTest, SizesByPositionComponentsAndTextureSets) {
  struct Case {
    const char* name;
    DWORD fvf;
    UINT size;
  };
  // Position takes 12 bytes, or 16 with a fourth component; blend weights, colours and the point
  // size add 4 each, a normal 12. A texture set is two floats unless a size flag says otherwise:
  // 12 + 12 + 4 + 8 = 36 in the second row. The set count sits in bits 8 to 11, so 0x900 means
  // nine, over the limit of eight, and the size is 0.
  const Case kCases[] = {
      {"XYZ | NORMAL (the shapes)", D3DFVF_XYZ | D3DFVF_NORMAL, 24},
      {"XYZ | NORMAL | DIFFUSE | TEX1", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 36},
      {"XYZRHW | DIFFUSE | SPECULAR", D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, 24},
      {"XYZB1", D3DFVF_XYZB1, 16},
      {"XYZB2", D3DFVF_XYZB2, 20},
      {"XYZB3", D3DFVF_XYZB3, 24},
      {"XYZB4", D3DFVF_XYZB4, 28},
      {"XYZB5", D3DFVF_XYZB5, 32},
      {"XYZW", 0x4002, 16},
      {"XYZ | PSIZE", D3DFVF_XYZ | D3DFVF_PSIZE, 16},
      {"TEX2 with sizes 3 and 1",
       D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1), 12 + 12 + 4},
      {"TEX1 size 4", D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0), 28},
      {"TEX8", D3DFVF_XYZ | D3DFVF_TEX8, 12 + 8 * 8},
      {"nine texture sets", D3DFVF_XYZ | 0x900, 0},
      {"fifteen texture sets", D3DFVF_XYZ | 0xF00, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size);
  }
}

}  // namespace
