// The class-wide pipeline state on the recording fake: the immediate-drawing ring, the default
// index buffers, the projections, the world-matrix stack, the texture-memory query and the small
// utilities.
#include <cmath>
#include <cstring>

#include "CameraHelpers.h"
#include "FakeGraphics.h"

namespace nerim::test::graphics {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Calls the static functions of CGraphicBase on a freshly created device and compares the recorded
// calls, the fake device's state and the public static members with worked values. The state
// belongs to the class, not to an object, so a test first learns or sets its starting point:
// RingPosition() finds the next buffer of the ring, and the clock is moved before the memory
// query. RingPosition() itself streams a vertex, so it uses up a buffer and records calls; take a
// mark only after it.
class GraphicBaseTest : public FakeGraphicsTest {
 protected:
  // The base moves the clock first, then the device is made. A fatal failure here keeps the test
  // body from running.
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  }

  // The ring position the next SetPDTStream takes, learnt from one call.
  int RingPosition() {
    SPDTVertex vertex{};
    EXPECT_TRUE(CGraphicBase::SetPDTStream(&vertex, 1));
    // The next buffer follows the one just bound, and the ring wraps: after buffer 99 comes (99 +
    // 1) % 100 = 0.
    return (BoundBuffer() + 1) % CGraphicBase::PDT_VERTEXBUFFER_NUM;
  }
  // Index in the ring of the buffer bound as stream 0, -1 for none.
  int BoundBuffer() {
    for (int i = 0; i < CGraphicBase::PDT_VERTEXBUFFER_NUM; ++i)
      if (CGraphicBase::ms_alpd3dPDTVB[i] == DeviceState().streams[0]) return i;
    return -1;
  }
};

// Every vertex differs from the others, so a byte comparison notices a lost or swapped one. Vertex
// 3, for example, lies at (3, 6, -3) with colour 0xFF000003.
std::vector<SPDTVertex> Vertices(unsigned count) {
  std::vector<SPDTVertex> vertices(count);
  for (unsigned i = 0; i < count; ++i) {
    vertices[i].position = D3DXVECTOR3(static_cast<float>(i), 2.0f * i, -1.0f * i);
    vertices[i].diffuse = 0xFF000000u | i;
    vertices[i].texCoord = D3DXVECTOR2(0.5f, static_cast<float>(i));
  }
  return vertices;
}

TEST_F(GraphicBaseTest, TheRingTakesOneToSixteenVertices) {
  struct Case {
    unsigned count;
    bool drawn;
    bool consumesABuffer;
  };
  // A full batch of 16 is drawn; 17 is refused before it takes a buffer of the ring.
  const Case cases[] = {
      {0, false, false}, {1, true, true}, {15, true, true}, {16, true, true}, {17, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const int position = RingPosition();
    // A count of 0 still gets one vertex, so that the pointer passed is a real one and only the
    // count can be the cause of the refusal.
    std::vector<SPDTVertex> vertices = Vertices(c.count == 0 ? 1 : c.count);
    const size_t mark = fake_.Mark();
    EXPECT_EQ(CGraphicBase::SetPDTStream(vertices.data(), c.count), c.drawn);
    if (c.drawn) {
      IDirect3DVertexBuffer9* buffer = CGraphicBase::ms_alpd3dPDTVB[position];
      const std::string label = fake::Fake::Label(buffer);
      EXPECT_THAT(fake_.Since(mark),
                  ElementsAre(label + ".Lock(0," + std::to_string(c.count * 24) + ",8192)",
                              label + ".Unlock()", "SetStreamSource(0," + label + ",0,24)"));
      const std::vector<uint8_t> bytes = fake::BufferBytes(buffer);
      EXPECT_EQ(std::memcmp(bytes.data(), vertices.data(), c.count * sizeof(SPDTVertex)), 0);
    } else {
      EXPECT_THAT(fake_.Since(mark), IsEmpty());
    }
    // Asking for the position takes a buffer too, hence the extra 1. From position 10, an accepted
    // call uses 10 and the question uses 11, giving 12; after a refused call the question uses 10
    // and gives 11.
    EXPECT_EQ(RingPosition(), (position + (c.consumesABuffer ? 1 : 0) + 1) % 100);
  }
}

TEST_F(GraphicBaseTest, TheRawVertexOverloadStreamsTheSameBytes) {
  SPDTVertexRaw raw[2] = {{1, 2, 3, 0xFF112233u, 0.25f, 0.75f}, {4, 5, 6, 0x80FFFFFFu, 1, 0}};
  ASSERT_TRUE(CGraphicBase::SetPDTStream(raw, 2));
  const std::vector<uint8_t> bytes = fake::BufferBytes(DeviceState().streams[0]);
  EXPECT_EQ(std::memcmp(bytes.data(), raw, sizeof raw), 0);
  // Three floats of position fill bytes 0 to 11, the colour 12 to 15 and the texture coordinates
  // start at 16, the same order as in the raw vertex.
  static_assert(offsetof(SPDTVertex, diffuse) == 12 && offsetof(SPDTVertex, texCoord) == 16);
}

TEST_F(GraphicBaseTest, TheRingComesRoundAfterAHundredCallsAndOnlyDiscards) {
  std::vector<SPDTVertex> vertices = Vertices(4);
  ASSERT_TRUE(CGraphicBase::SetPDTStream(vertices.data(), 4));
  const int first = BoundBuffer();
  // The 99 calls after the first must all land elsewhere; the call after the loop is the one that
  // comes round.
  for (int i = 1; i < 100; ++i) {
    ASSERT_TRUE(CGraphicBase::SetPDTStream(vertices.data(), 4));
    ASSERT_NE(BoundBuffer(), first) << "a buffer is reused only 100 calls later";
  }
  ASSERT_TRUE(CGraphicBase::SetPDTStream(vertices.data(), 4));
  EXPECT_EQ(BoundBuffer(), first);
  // Write-only buffers are locked for writing.
  for (IDirect3DVertexBuffer9* buffer : CGraphicBase::ms_alpd3dPDTVB)
    for (DWORD flags : fake::BufferLockFlags(buffer)) EXPECT_EQ(flags, static_cast<DWORD>(D3DLOCK_DISCARD));
  // Counted over the fake's whole life, so the hundred calls above created no buffer of their own.
  // Each holds a full batch: 16 vertices of 24 bytes are 384 bytes.
  EXPECT_EQ(fake_.Count("CreateVertexBuffer"), 100u);
  EXPECT_EQ(fake_.Texts({"CreateVertexBuffer"})[0], "CreateVertexBuffer(384,520,322,0,null)");
}

TEST_F(GraphicBaseTest, AFailedLockUnbindsTheStream) {
  std::vector<SPDTVertex> vertices = Vertices(3);
  ASSERT_TRUE(CGraphicBase::SetPDTStream(vertices.data(), 3));
  const int position = RingPosition();
  fake_.Fail("Lock", D3DERR_WASSTILLDRAWING);
  const size_t mark = fake_.Mark();
  EXPECT_FALSE(CGraphicBase::SetPDTStream(vertices.data(), 3));
  // Without the unbinding, the stream would still name the buffer of the previous call and its old
  // vertices.
  EXPECT_THAT(fake_.Since(mark, {"SetStreamSource"}), ElementsAre("SetStreamSource(0,null,0,0)"));
  // The failed call used the learnt position and this question uses the one after it, so the
  // answer is two further on.
  EXPECT_EQ(RingPosition(), (position + 2) % 100) << "the failed call took its buffer";
}

TEST_F(GraphicBaseTest, TheDefaultIndexBuffersHoldTheirTables) {
  // In slot order: a line, the edges of a triangle, of a rectangle and of a box, then a filled
  // triangle, a rectangle of two triangles and a cube of twelve. The position in this list is the
  // number SetDefaultIndexBuffer takes.
  const std::vector<std::vector<WORD>> tables = {
      {0, 1},
      {0, 1, 0, 2, 1, 2},
      {0, 1, 0, 2, 1, 3, 2, 3},
      {0, 1, 0, 2, 1, 3, 2, 3, 0, 4, 1, 5, 2, 6, 3, 7, 4, 5, 4, 6, 5, 7, 6, 7},
      {0, 1, 2},
      {0, 2, 1, 2, 3, 1},
      {0, 1, 2, 1, 3, 2, 2, 0, 6, 0, 4, 6, 0, 1, 4, 1, 5, 4,
       1, 3, 5, 3, 7, 5, 3, 2, 7, 2, 6, 7, 4, 5, 6, 5, 7, 6},
  };
  const std::vector<std::string> creates = fake_.Texts({"CreateIndexBuffer"});
  ASSERT_EQ(creates.size(), 7u);
  for (size_t slot = 0; slot < tables.size(); ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(creates[slot],
              "CreateIndexBuffer(" + std::to_string(tables[slot].size() * 2) + ",8,101,0,null)");
    IDirect3DIndexBuffer9* buffer = CGraphicBase::ms_alpd3dDefIB[slot];
    const std::vector<uint8_t> bytes = fake::BufferBytes(buffer);
    ASSERT_EQ(bytes.size(), tables[slot].size() * 2);
    EXPECT_EQ(std::memcmp(bytes.data(), tables[slot].data(), bytes.size()), 0);
    EXPECT_THAT(fake::BufferLockFlags(buffer), ElementsAre(0u));
  }
  // The cube faces come as z = sz, x = sx, y = sy, x = ex, y = ey, z = ez.
  for (int face = 0; face < 6; ++face) {
    // A corner's number is made of bits: 1 for the far x, 2 for the far y, 4 for the far z. All
    // six indices of a face must agree in its axis bit. Face 0 is 0, 1, 2, 1, 3, 2, with bit 4
    // clear throughout; face 3 is 1, 3, 5, 3, 7, 5, with bit 1 set throughout.
    const int axis[6] = {4, 1, 2, 1, 2, 4};
    const int side[6] = {0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ((c_awFillCubeIndices[face * 6 + i] & axis[face]) != 0, side[face] == 1) << face << " " << i;
  }
}

TEST_F(GraphicBaseTest, SetDefaultIndexBufferBindsASlotOrNothing) {
  const size_t mark = fake_.Mark();
  // The slots are 0 to 6; one past the end must not reach the device.
  CGraphicBase::SetDefaultIndexBuffer(7);
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
  CGraphicBase::SetDefaultIndexBuffer(6);
  EXPECT_THAT(fake_.Since(mark),
              ElementsAre("SetIndices(" + fake::Fake::Label(CGraphicBase::ms_alpd3dDefIB[6]) + ")"));
}

TEST_F(GraphicBaseTest, TextureMemoryIsAskedAtMostOnceEveryFiveSeconds) {
  fake_.textureMemory() = 1234;
  // The cached answer is class-wide, so the clock has to leave it behind before the first
  // question.
  AdvanceEngineClock();
  const size_t mark = fake_.Mark();
  EXPECT_EQ(CGraphicBase::GetAvailableTextureMemory(), 1234u);
  fake_.textureMemory() = 5678;
  // Exactly 5000 ms later the old answer still holds; it takes one more millisecond to ask the
  // device again.
  g_fakeNow += 5000;
  EXPECT_EQ(CGraphicBase::GetAvailableTextureMemory(), 1234u);
  g_fakeNow += 1;
  EXPECT_EQ(CGraphicBase::GetAvailableTextureMemory(), 5678u);
  EXPECT_EQ(fake_.Since(mark, {"GetAvailableTextureMem"}).size(), 2u);
}

TEST_F(GraphicBaseTest, ProjectionsMapTheirVolumes) {
  struct Case {
    const char* name;
    std::function<void()> set;
    D3DXVECTOR3 point, expected;
  };
  const float t30 = std::tan(30.0f * 0.017453292f);
  // The 2D projection has its origin at the top left with y downwards, the 3D one at the centre,
  // and depth runs along negative z. In perspective at depth 100 the half height is 100 * tan 30 =
  // 57.7, and an aspect of 2 doubles it to a half width of 115.5. Depth there is 1000 * 99 / (100
  // * 999), about 0.991.
  const Case cases[] = {
      {"2D top left", [] { CGraphicBase::SetOrtho2D(640, 480, 100); }, {0, 0, 0}, {-1, 1, 0}},
      {"2D bottom right, far", [] { CGraphicBase::SetOrtho2D(640, 480, 100); }, {640, 480, -100}, {1, -1, 1}},
      {"3D corner, near", [] { CGraphicBase::SetOrtho3D(200, 100, 1, 11); }, {100, 50, -1}, {1, 1, 0}},
      {"3D centre, far", [] { CGraphicBase::SetOrtho3D(200, 100, 1, 11); }, {0, 0, -11}, {0, 0, 1}},
      {"perspective, near centre",
       [] { CGraphicBase::SetPerspective(60, 2, 1, 1000); },
       {0, 0, -1},
       {0, 0, 0}},
      {"perspective, right edge at 100",
       [] { CGraphicBase::SetPerspective(60, 2, 1, 1000); },
       {100 * t30 * 2, -100 * t30, -100},
       {1, -1, 1000.0f * 99 / (100.0f * 999)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    D3DXMATRIX cached;
    State().GetTransform(D3DTS_PROJECTION, &cached);
    EXPECT_EQ(cached, CGraphicBase::ms_matProj);
    D3DXVECTOR3 projected;
    D3DXVec3TransformCoord(&projected, &c.point, &CGraphicBase::ms_matProj);
    EXPECT_NEAR(projected.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(projected.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(projected.z, c.expected.z, 1e-5f);
  }
  EXPECT_EQ(CGraphicBase::GetFOV(), 60.0f);
  EXPECT_EQ(CGraphicBase::GetAspect(), 2.0f);
  EXPECT_EQ(CGraphicBase::GetNear(), 1.0f);
  EXPECT_EQ(CGraphicBase::GetFar(), 1000.0f);
  EXPECT_EQ(fake_.Count("SetTransform"), 0u) << "outside a scene the projection waits in the cache";
}

TEST_F(GraphicBaseTest, UpdateViewMatrixKeepsTheInverse) {
  const D3DXVECTOR3 eye(3, -4, 5), at(0, 0, 0), up(0, 0, 1);
  LookAt(eye, at, up);
  D3DXMATRIX cached, product;
  State().GetTransform(D3DTS_VIEW, &cached);
  EXPECT_EQ(cached, CGraphicBase::ms_matView);
  D3DXMatrixMultiply(&product, &CGraphicBase::ms_matView, &CGraphicBase::ms_matInverseView);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i / 4][i % 4], i / 4 == i % 4 ? 1.0f : 0.0f, 1e-5f) << i;
  // The fourth row of the inverse view is the eye's position, here (3, -4, 5).
  EXPECT_NEAR(CGraphicBase::ms_matInverseView._41, 3.0f, 1e-5f);
  EXPECT_NEAR(CGraphicBase::ms_matInverseView._43, 5.0f, 1e-5f);
  // Comparing addresses shows that the getter hands out the member itself and not a copy.
  EXPECT_EQ(&CGraphicBase::GetViewMatrix(), &CGraphicBase::ms_matView);
}

TEST_F(GraphicBaseTest, TheWorldStackTranslatesRotatesAndPops) {
  CGraphicBase::PushMatrix();
  CGraphicBase::Translate(1, 2, 3);
  CGraphicBase::Rotate(90, 0, 0, 1);
  D3DXVECTOR3 x(1, 0, 0), moved;
  D3DXVec3TransformCoord(&moved, &x, CGraphicBase::ms_lpd3dMatStack->GetTop());
  // Both act in the world frame: the point moves, then turns about the world's z axis.
  EXPECT_NEAR(moved.x, -2.0f, 1e-5f);
  // (1, 0, 0) moves to (2, 2, 3), and the quarter turn makes that (-2, 2, 3). Turning first would
  // have given (1, 3, 3).
  EXPECT_NEAR(moved.y, 2.0f, 1e-5f);
  EXPECT_NEAR(moved.z, 3.0f, 1e-5f);
  D3DXMATRIX scale;
  D3DXMatrixScaling(&scale, 2, 2, 2);
  CGraphicBase::MultMatrixLocal(&scale);
  D3DXVec3TransformCoord(&moved, &x, CGraphicBase::ms_lpd3dMatStack->GetTop());
  // The scale comes first: (2, 0, 0) moves to (3, 2, 3) and turns to (-2, 3, 3).
  EXPECT_NEAR(moved.y, 3.0f, 1e-5f) << "a local matrix acts before everything else";
  CGraphicBase::PopMatrix();
  EXPECT_TRUE(D3DXMatrixIsIdentity(CGraphicBase::ms_lpd3dMatStack->GetTop()));
}

TEST_F(GraphicBaseTest, SmallUtilities) {
  // Channels are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 0x7F, and 0.75
  // gives 191.25 and so 0xBF.
  EXPECT_EQ(CGraphicBase::GetColor(1, 0, 0, 0.5f), 0x7FFF0000u);
  EXPECT_EQ(CGraphicBase::GetColor(0, 0, 0, 0), 0u);
  EXPECT_EQ(CGraphicBase::GetColor(1, 1, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(CGraphicBase::GetColor(0.5f, 0.25f, 0.75f, 1), 0xFF7F3FBFu);

  D3DXVECTOR3 world;
  PixelPositionToD3DXVECTOR3(D3DXVECTOR3(10, 20, 30), &world);
  EXPECT_EQ(world, D3DXVECTOR3(10, -20, 30));

  struct Fast {
    DWORD behaviour;
    DWORD vertexShader;
    bool fast;
  };
  // Both conditions count: vertex processing in hardware or mixed, and vertex shaders from 1.1 up.
  // Version 3.0 does not help a software device.
  const Fast fast[] = {{D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DVS_VERSION(1, 1), true},
                       {D3DCREATE_MIXED_VERTEXPROCESSING, D3DVS_VERSION(2, 0), true},
                       {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DVS_VERSION(1, 0), false},
                       {D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DVS_VERSION(3, 0), false}};
  for (const Fast& f : fast) {
    CGraphicBase::ms_dwD3DBehavior = f.behaviour;
    CGraphicBase::ms_d3dCaps.VertexShaderVersion = f.vertexShader;
    EXPECT_EQ(CGraphicBase::IsFastTNL(), f.fast) << f.behaviour << " " << f.vertexShader;
  }

  CGraphicBase::ms_faceCount = 7;
  EXPECT_EQ(CGraphicBase::GetFaceCount(), 7u);
  CGraphicBase::ResetFaceCount();
  EXPECT_EQ(CGraphicBase::GetFaceCount(), 0u);
}

TEST_F(GraphicBaseTest, ScreenWavingRunsOnTheGameClock) {
  // The timer is made before the clock moves; with its base at 0, game time equals the raw source.
  std::unique_ptr<CTimer> timer = MakeTimer();
  g_fakeNow += 250;
  const uint32_t now = timer->GetCurrentMillisecond();
  EXPECT_EQ(now, g_fakeNow);
  CGraphicBase::SetScreenEffectWaving(1.5f, 30);
  // The duration is given in seconds and kept as an end time in milliseconds: 1.5 becomes now +
  // 1500.
  EXPECT_EQ(CGraphicBase::ms_dwWavingEndTime, now + 1500);
  EXPECT_EQ(CGraphicBase::ms_iWavingPower, 30);
  CGraphicBase::InitScreenEffect();
  EXPECT_EQ(CGraphicBase::ms_dwWavingEndTime, 0u);
  EXPECT_EQ(CGraphicBase::ms_iWavingPower, 0);
}

}  // namespace
}  // namespace nerim::test::graphics
