// The screen's immediate primitives, recipes and mesh scope on the recording fake: the vertices
// each primitive streams, the draw it makes, and the states it leaves.
#include <cmath>
#include <cstring>

#include "CameraHelpers.h"
#include "D3DXMeshRenderingOption.h"
#include "FakeGraphics.h"
#include "Screen.h"

namespace nerim::test::graphics {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The part of a streamed vertex that the tests compare. Texture coordinates are left out because
// Streamed checks them itself; as a plain aggregate it lets the expected vertices be written as
// brace lists.
struct V {
  float x, y, z;
  DWORD colour;
};

// Gives the tests a freshly created fake device and a diffuse colour whose four bytes all differ,
// so a swapped channel shows up as a wrong value.
class ScreenTest : public FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a device;
    // TearDown still runs.
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
    CScreen::SetDiffuseColor(0xFF102030u);
  }
  // The line flag and the diffuse colour are static and outlive the fixture. Putting them back
  // here rather than at the end of a test covers a test that stops early on a failed assertion.
  void TearDown() override {
    GRAPHICS_CAPS_CAN_NOT_DRAW_LINE = false;
    CScreen::SetDiffuseColor(0xFFFFFFFFu);
    FakeGraphicsTest::TearDown();
  }

  // The first count vertices of the buffer bound as stream 0.
  std::vector<V> Streamed(size_t count) {
    // Reads whatever buffer is bound now, from its first byte, so only the latest primitive can be
    // seen: call it straight after the draw in question.
    const std::vector<uint8_t> bytes = fake::BufferBytes(DeviceState().streams[0]);
    std::vector<V> vertices;
    // Stops at the last whole vertex the buffer holds. A short buffer therefore gives fewer than
    // count vertices, which the size check in ExpectVertices reports, instead of a read past the
    // end.
    for (size_t i = 0; i < count && (i + 1) * sizeof(SPDTVertex) <= bytes.size(); ++i) {
      SPDTVertex v;
      // Copied out rather than cast, because a byte vector makes no promise that a vertex may be
      // read in place.
      std::memcpy(&v, bytes.data() + i * sizeof v, sizeof v);
      EXPECT_EQ(v.texCoord.x, 0.0f);
      EXPECT_EQ(v.texCoord.y, 0.0f);
      vertices.push_back({v.position.x, v.position.y, v.position.z, v.diffuse});
    }
    return vertices;
  }
};

void ExpectVertices(const std::vector<V>& got, const std::vector<V>& want) {
  // Stops the loop from indexing past the shorter vector. The assertion leaves this helper only;
  // the calling test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(got[i].x, want[i].x);
    EXPECT_FLOAT_EQ(got[i].y, want[i].y);
    EXPECT_FLOAT_EQ(got[i].z, want[i].z);
    EXPECT_EQ(got[i].colour, want[i].colour);
  }
}

// Runs a table of primitives through one check. In the expected draws the first number is the
// primitive type, 2 for a line list and 5 for a triangle strip, and the last is the primitive
// count: a box's 8 vertices make 4 lines, a bar's 4 vertices make 2 triangles.
TEST_F(ScreenTest, PrimitivesStreamTheirVerticesAndDraw) {
  constexpr DWORD c = 0xFF102030u;
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::vector<V> vertices;
    std::string drawCall;
  };
  // Given row by row, but the strip needs them column by column: the expected vertices are corners
  // 0, 2, 1, 3. Sent in the given order the two triangles would still draw, so only the vertex
  // comparison tells the orders apart.
  const D3DXVECTOR3 corners[4] = {{0, 0, 1}, {4, 0, 1}, {0, 3, 2}, {4, 3, 2}};
  const Case cases[] = {
      {"line 3d",
       [] { CScreen::RenderLine3d(1, 2, 3, 4, 5, 6); },
       {{1, 2, 3, c}, {4, 5, 6, c}},
       "DrawPrimitive(2,0,1)"},
      {"line 2d",
       [] { CScreen::RenderLine2d(1, 2, 4, 5, 7); },
       {{1, 2, 7, c}, {4, 5, 7, c}},
       "DrawPrimitive(2,0,1)"},
      {"box 2d, the bottom edge ends one beyond",
       [] { CScreen::RenderBox2d(0, 0, 10, 10, 0); },
       {{0, 0, 0, c},
        {10, 0, 0, c},
        {0, 0, 0, c},
        {0, 10, 0, c},
        {10, 0, 0, c},
        {10, 10, 0, c},
        {0, 10, 0, c},
        {11, 10, 0, c}},
       "DrawPrimitive(2,0,4)"},
      {"box 3d",
       [] { CScreen::RenderBox3d(1, 2, 3, 4, 5, 6); },
       {{1, 2, 3, c},
        {4, 2, 3, c},
        {1, 2, 3, c},
        {1, 5, 6, c},
        {4, 2, 3, c},
        {4, 5, 6, c},
        {1, 5, 6, c},
        {5, 5, 6, c}},
       "DrawPrimitive(2,0,4)"},
      {"bar 3d",
       [] { CScreen::RenderBar3d(1, 2, 3, 4, 5, 6); },
       {{1, 2, 3, c}, {1, 5, 6, c}, {4, 2, 3, c}, {4, 5, 6, c}},
       "DrawPrimitive(5,0,2)"},
      {"bar 2d",
       [] { CScreen::RenderBar2d(1, 2, 4, 5, 0.5f); },
       {{1, 2, 0.5f, c}, {1, 5, 0.5f, c}, {4, 2, 0.5f, c}, {4, 5, 0.5f, c}},
       "DrawPrimitive(5,0,2)"},
      {"bar of four corners",
       [&] { CScreen::RenderBar3d(corners); },
       {{0, 0, 1, c}, {0, 3, 2, c}, {4, 0, 1, c}, {4, 3, 2, c}},
       "DrawPrimitive(5,0,2)"},
      {"gradient 2d, from the start edge to the end edge",
       [] { CScreen::RenderGradationBar2d(1, 2, 4, 5, 0xFF000000u, 0xFFFFFFFFu, 0); },
       {{1, 2, 0, 0xFF000000u}, {1, 5, 0, 0xFFFFFFFFu}, {4, 2, 0, 0xFF000000u}, {4, 5, 0, 0xFFFFFFFFu}},
       "DrawPrimitive(5,0,2)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Marks the log before the draw, so that calls from earlier cases are not counted; the match
    // below then demands exactly one DrawPrimitive.
    const size_t mark = fake_.Mark();
    k.draw();
    EXPECT_THAT(fake_.Since(mark, {"DrawPrimitive"}), ElementsAre(k.drawCall));
    ExpectVertices(Streamed(k.vertices.size()), k.vertices);
    EXPECT_EQ(DeviceState().fvf, CGraphicBase::PDT_FVF);
    EXPECT_EQ(DeviceState().textures[0], nullptr);
    EXPECT_EQ(DeviceState().textures[1], nullptr);
  }
}

// The first bar leaves the vertex format and textures set, so the second must not send them again.
// What remains is four calls: the lock, one call not examined here, the stream source and the
// draw.
TEST_F(ScreenTest, ASecondPrimitiveSendsOnlyItsStreamAndDraw) {
  CScreen::RenderBar2d(0, 0, 1, 1, 0);
  const size_t mark = fake_.Mark();
  CScreen::RenderBar2d(0, 0, 2, 2, 0);
  const std::vector<std::string> calls = fake_.Since(mark);
  // Fatal, because the lines below index up to calls[3].
  ASSERT_EQ(calls.size(), 4u);
  // 96 bytes are four vertices of 24 bytes; 8192 is D3DLOCK_DISCARD, which lets the driver hand
  // out fresh memory instead of waiting for the previous draw.
  EXPECT_THAT(calls[0], ::testing::EndsWith(".Lock(0,96,8192)"));
  EXPECT_THAT(calls[2], ::testing::StartsWith("SetStreamSource(0,"));
  EXPECT_EQ(calls[3], "DrawPrimitive(5,0,2)");
}

TEST_F(ScreenTest, DegenerateGradientsDrawNothing) {
  // The first bar has no width (x from 3 to 3), the second no height (y from 4 to 4). With no
  // filter on the log, even a lock or a state change would fail the test.
  const size_t mark = fake_.Mark();
  CScreen::RenderGradationBar2d(3, 0, 3, 10, 0, 0xFFFFFFFFu, 0);
  CScreen::RenderGradationBar2d(0, 4, 10, 4, 0, 0xFFFFFFFFu, 0);
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
}

TEST_F(ScreenTest, WithoutLinesBarsAndCubesStillDraw) {
  // With the flag set, whatever is built from lines must return before it touches the device,
  // while bars and cubes are made of triangles and go on as usual.
  GRAPHICS_CAPS_CAN_NOT_DRAW_LINE = true;
  const size_t mark = fake_.Mark();
  CScreen::RenderLine2d(0, 0, 5, 5, 0);
  CScreen::RenderBox2d(0, 0, 5, 5, 0);
  CScreen::RenderCircle3d(0, 0, 0, 4, 8);
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
  CScreen::RenderBar2d(0, 0, 5, 5, 0);
  CScreen::RenderCube(0, 0, 0, 1, 1, 1);
  EXPECT_THAT(fake_.Since(mark, {"DrawPrimitive", "DrawIndexedPrimitive"}),
              ElementsAre("DrawPrimitive(5,0,2)", "DrawIndexedPrimitive(4,0,0,8,0,12)"));
}

TEST_F(ScreenTest, ACubeDrawsItsCornersThroughTheCubeIndices) {
  CGraphicBase::PushMatrix();
  // The translation must reach the device through the world matrix alone: the streamed corners
  // below are still the plain arguments, without 5, 6, 7 added.
  CGraphicBase::Translate(5, 6, 7);
  const size_t mark = fake_.Mark();
  CScreen::RenderCube(1, 2, 3, 4, 5, 6);
  EXPECT_THAT(fake_.Since(mark, {"SetIndices", "DrawIndexedPrimitive"}),
              ElementsAre("SetIndices(" + fake::Fake::Label(CGraphicBase::ms_alpd3dDefIB[6]) + ")",
                          "DrawIndexedPrimitive(4,0,0,8,0,12)"));
  constexpr DWORD c = 0xFF102030u;
  // The shared cube indices rely on this order: x changes fastest, then y, then z. Bit 0 of the
  // corner number picks x, bit 1 y and bit 2 z, so corner 6 (binary 110) is (1, 5, 6).
  ExpectVertices(Streamed(8), {{1, 2, 3, c},
                               {4, 2, 3, c},
                               {1, 5, 3, c},
                               {4, 5, 3, c},
                               {1, 2, 6, c},
                               {4, 2, 6, c},
                               {1, 5, 6, c},
                               {4, 5, 6, c}});
  D3DXMATRIX world;
  State().GetTransform(D3DTS_WORLD, &world);
  EXPECT_EQ(world, *CGraphicBase::ms_lpd3dMatStack->GetTop()) << "the world is the top of the stack";
  EXPECT_EQ(world._41, 5.0f);

  // Turned a quarter about z around the box centre (2.5, 3.5, 4.5).
  D3DXMATRIX quarter;
  D3DXMatrixRotationZ(&quarter, D3DX_PI / 2);
  // Unlike the matrix stack, this rotation is worked into the vertices before they are streamed,
  // which is why it can be read back from the buffer.
  CScreen::RenderCube(1, 2, 3, 4, 5, 6, quarter);
  const std::vector<V> turned = Streamed(8);
  ASSERT_EQ(turned.size(), 8u);
  // Corner 0 (1, 2): offset (-1.5, -1.5) turns to (1.5, -1.5).
  EXPECT_NEAR(turned[0].x, 4.0f, 1e-5f);
  // Compared with a tolerance, since the sine and cosine of a float quarter turn are not exactly 1
  // and 0.
  EXPECT_NEAR(turned[0].y, 2.0f, 1e-5f);
  EXPECT_NEAR(turned[0].z, 3.0f, 1e-5f);
  // Corner 7 (4, 5, 6): offset (1.5, 1.5) turns to (-1.5, 1.5).
  EXPECT_NEAR(turned[7].x, 1.0f, 1e-5f);
  EXPECT_NEAR(turned[7].y, 5.0f, 1e-5f);
  CGraphicBase::PopMatrix();
}

TEST_F(ScreenTest, CirclesFaceTheViewer) {
  // One segment: one line of zero length.
  size_t mark = fake_.Mark();
  CScreen::RenderCircle3d(1, 2, 3, 5, 1);
  EXPECT_THAT(fake_.Since(mark, {"DrawPrimitive"}), ElementsAre("DrawPrimitive(2,0,1)"));
  std::vector<V> line = Streamed(2);
  EXPECT_FLOAT_EQ(line[0].x, line[1].x);
  EXPECT_FLOAT_EQ(line[0].y, line[1].y);
  mark = fake_.Mark();
  // No segments means no calls at all, not merely no draw.
  CScreen::RenderCircle3d(0, 0, 0, 5, 0);
  EXPECT_THAT(fake_.Since(mark), IsEmpty());

  // A viewer on the x axis: the circle lies in the plane x = centre.x, radius 5 around the centre.
  const D3DXVECTOR3 eye(50, 0, 0), at(0, 0, 0), up(0, 0, 1);
  LookAt(eye, at, up);
  mark = fake_.Mark();
  CScreen::RenderCircle3d(1, 2, 3, 5, 6);
  // Six segments are six separate draws of one line, so the buffer afterwards holds only the
  // sixth.
  EXPECT_EQ(fake_.Since(mark, {"DrawPrimitive"}).size(), 6u);
  line = Streamed(2);  // the last line: from the last point back to the first
  for (const V& v : line) {
    EXPECT_NEAR(v.x, 1.0f, 1e-4f);
    // The distance is taken in y and z alone, the plane this viewer faces; x is checked on its own
    // above.
    EXPECT_NEAR(std::hypot(v.y - 2.0f, v.z - 3.0f), 5.0f, 1e-4f);
  }
  // The first point is at angle 0, on the view's right: +y for this viewer.
  EXPECT_NEAR(line[1].y, 7.0f, 1e-4f);
  // Radius 5 to the right of centre (1, 2, 3) gives y = 2 + 5 = 7 and leaves z at 3. It is line[1]
  // because the closing line ends on the first point.
  EXPECT_NEAR(line[1].z, 3.0f, 1e-4f);
}

TEST_F(ScreenTest, RecipesSetTheirStagesAndDisableStageOne) {
  struct Case {
    const char* name;
    void (*recipe)();
    std::vector<std::pair<D3DTEXTURESTAGESTATETYPE, DWORD>> stage0;
  };
  const Case cases[] = {
      {"colour",
       CScreen::SetColorOperation,
       {{D3DTSS_COLORARG1, D3DTA_DIFFUSE},
        {D3DTSS_COLOROP, D3DTOP_SELECTARG1},
        {D3DTSS_ALPHAOP, D3DTOP_DISABLE}}},
      {"diffuse",
       CScreen::SetDiffuseOperation,
       {{D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {D3DTSS_COLORARG2, D3DTA_DIFFUSE},
        {D3DTSS_COLOROP, D3DTOP_MODULATE}}},
      {"blend",
       CScreen::SetBlendOperation,
       {{D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {D3DTSS_COLORARG2, D3DTA_CURRENT},
        {D3DTSS_COLOROP, D3DTOP_MODULATE},
        {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
        {D3DTSS_ALPHAOP, D3DTOP_MODULATE}}},
  };
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(CGraphicBase::ms_lpd3dDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                        &texture, nullptr),
            D3D_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dirties what the recipe has to clean up. Without this, the state left by the previous case
    // would satisfy the stage 1 and texture checks even if the recipe did nothing there.
    State().SetTexture(0, texture);
    State().SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    State().SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    c.recipe();
    for (const auto& [type, value] : c.stage0)
      EXPECT_EQ(DeviceState().textureStageStates[0][type], value) << type;
    EXPECT_EQ(DeviceState().textureStageStates[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(DeviceState().textureStageStates[1][D3DTSS_ALPHAOP], static_cast<DWORD>(D3DTOP_DISABLE));
    // A recipe also unbinds texture 0, so a caller that wants a texture has to set it after the
    // recipe, not before.
    EXPECT_EQ(DeviceState().textures[0], nullptr);
  }
  texture->Release();
}

TEST_F(ScreenTest, ClearsUseTheClearValues) {
  CScreen::SetClearColor(1, 0, 0, 0.5f);
  CScreen::ms_clearDepth = 0.5f;
  CScreen::ms_clearStencil = 3;
  const size_t mark = fake_.Mark();
  CScreen::Clear();
  CScreen::ClearDepthBuffer();
  // 2147418112 is 0x7FFF0000: red at 255 and alpha 0.5 x 255 = 127.5 cut down to 127. Flags 3 are
  // target plus depth and 2 is depth alone; the stencil value is passed along, but its flag (4) is
  // not set.
  EXPECT_THAT(fake_.Since(mark),
              ElementsAre("Clear(0,null,3,2147418112,0.5,3)", "Clear(0,null,2,2147418112,0.5,3)"));
  // The clear values are static and TearDown does not touch them, so they are set back here for
  // later tests.
  CScreen::ms_clearColor = 0;
  CScreen::ms_clearDepth = 1.0f;
  CScreen::ms_clearStencil = 0;
  CScreen::SetDiffuseColor(0, 1, 0, 1);
  EXPECT_EQ(CScreen::ms_diffuseColor, 0xFF00FF00u);
}

TEST_F(ScreenTest, IdentityResetsTheWorld) {
  // D3DX matrices keep the translation in the fourth row, hence the 9, 9, 9 there.
  const D3DXMATRIX moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1);
  State().SetTransform(D3DTS_WORLD, &moved);
  CScreen::Identity();
  D3DXMATRIX world;
  State().GetTransform(D3DTS_WORLD, &world);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&world));
}

// The mesh scope: the texture factor as the colour, the fill mode and world it is given, and
// everything back afterwards, the fill mode always solid.
TEST_F(ScreenTest, TheMeshScopePutsItsStatesBack) {
  ASSERT_TRUE(CScreen::Begin());
  // Set to something other than solid, so that the end of the scope shows whether the old mode
  // comes back or solid is forced.
  State().SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  State().SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  const D3DXMATRIX before(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
  State().SetTransform(D3DTS_WORLD, &before);
  const DWORD colourArg = State().GetTextureStageState(0, D3DTSS_COLORARG1);
  const DWORD colourOp = State().GetTextureStageState(0, D3DTSS_COLOROP);
  const DWORD alphaOp = State().GetTextureStageState(0, D3DTSS_ALPHAOP);
  const D3DXMATRIX world(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 1);
  {
    // The constructor applies the states and the destructor puts them back, so the inner braces
    // decide when the checks below see the restored device.
    CD3DXMeshRenderingOption scope(D3DFILL_POINT, world);
    EXPECT_EQ(DeviceState().textureStageStates[0][D3DTSS_COLORARG1], static_cast<DWORD>(D3DTA_TFACTOR));
    EXPECT_EQ(DeviceState().textureStageStates[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(DeviceState().textureStageStates[0][D3DTSS_ALPHAOP], static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(DeviceState().renderStates[D3DRS_FILLMODE], static_cast<DWORD>(D3DFILL_POINT));
    EXPECT_EQ(D3DXMATRIX(DeviceState().world), world);
    // Changes the vertex format inside the scope, as drawing a mesh may, so that its return
    // afterwards is the scope's doing.
    State().SetFVF(D3DFVF_XYZ);
  }
  // Wireframe was set before the scope, yet solid follows it: code drawing in another fill mode
  // has to set it again after a mesh.
  EXPECT_EQ(DeviceState().renderStates[D3DRS_FILLMODE], static_cast<DWORD>(D3DFILL_SOLID));
  EXPECT_EQ(D3DXMATRIX(DeviceState().world), before);
  EXPECT_EQ(DeviceState().textureStageStates[0][D3DTSS_COLORARG1], colourArg);
  EXPECT_EQ(DeviceState().textureStageStates[0][D3DTSS_COLOROP], colourOp);
  EXPECT_EQ(DeviceState().textureStageStates[0][D3DTSS_ALPHAOP], alphaOp);
  EXPECT_EQ(DeviceState().fvf, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL))
      << "the FVF read when it opened";
  CScreen::End();
}

TEST_F(ScreenTest, AMissingMeshDrawsNothing) {
  ASSERT_EQ(CGraphicBase::ms_lpSphereMesh, nullptr) << "the fake device makes no D3DX meshes";
  // Counts every call, so a missing mesh has to be noticed before the mesh scope changes any
  // state.
  const size_t mark = fake_.Mark();
  CScreen::RenderSphere(nullptr, 0, 0, 0, 1, D3DFILL_SOLID);
  CScreen::RenderCylinder(nullptr, 0, 0, 0, 1, 2, D3DFILL_SOLID);
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
}

TEST_F(ScreenTest, BeginAndEndBracketTheFrame) {
  // A leftover count, so that the zero read after Begin can only come from Begin's reset.
  CGraphicBase::ms_faceCount = 99;
  const size_t mark = fake_.Mark();
  ASSERT_TRUE(CScreen::Begin());
  EXPECT_EQ(CGraphicBase::GetFaceCount(), 0u);
  CScreen::End();
  CScreen::Show(kWindow);
  // Present's third argument is the window to show in, which is how the handle given to Show
  // reaches the device; the null rectangles mean the whole surface.
  EXPECT_THAT(fake_.Since(mark, {"BeginScene", "EndScene", "Present"}),
              ElementsAre("BeginScene()", "EndScene()", "Present(null,null,ptr,null)"));
}

}  // namespace
}  // namespace nerim::test::graphics
