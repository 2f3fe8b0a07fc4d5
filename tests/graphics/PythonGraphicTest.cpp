// The script graphics object on the recording fake: the interface and game render states, the
// view and projection stack, the saved viewport, the two omni lights, the gamma ramp, the
// cool-time shade and the button frames as streamed vertices and draws, and screenshots written
// from the render target's pixels (read back with stb_image), refused or failed.
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "CameraHelpers.h"
#include "FakeGraphics.h"
#include "Picture.h"
#include "PythonGraphic.h"
#include "StateManager.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"

namespace nerim::test::graphics {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One immediate draw: its call text and the vertices streamed for it.
struct Draw {
  std::string call;
  // Copied out of the ring buffer as bytes; stays empty when no ring buffer carries the label
  // bound to stream 0.
  std::vector<SPDTVertex> vertices;
};

class PythonGraphicTest : public FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    // The device must exist before the graphics object is made. This one has a 64 x 48 back
    // buffer, which the projection, viewport and cursor tests count on.
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
    graphic_ = std::make_unique<CPythonGraphic>();
  }
  void TearDown() override {
    // A test may already have reset the object itself; resetting an empty unique_ptr does nothing.
    // It has to go while the device is still there.
    graphic_.reset();
    FakeGraphicsTest::TearDown();
  }

  // The draws since the mark, each with the ring buffer bound as stream 0 when it was made.
  std::vector<Draw> Draws(size_t mark) {
    std::vector<Draw> draws;
    // Follows the latest binding of stream 0 seen since the mark. It starts empty, so the mark has
    // to be taken before the code under test binds its buffer.
    std::string stream;
    const std::vector<fake::Call>& calls = fake_.calls();
    for (size_t i = mark; i < calls.size(); ++i) {
      // rfind with position 0 is a starts-with test, so a binding of another stream is passed
      // over. The substr then cuts out the label between the first and second commas.
      if (calls[i].name == "SetStreamSource" && calls[i].args.rfind("0,", 0) == 0)
        stream = calls[i].args.substr(2, calls[i].args.find(',', 2) - 2);
      if (calls[i].name != "DrawPrimitive") continue;
      int type = 0, start = 0, primitives = 0;
      std::sscanf(calls[i].args.c_str(), "%d,%d,%d", &type, &start, &primitives);
      // A line list has two vertices per line, so 4 lines give 8. Other types are counted as a fan
      // or strip: 8 triangles share their vertices and need 10.
      const int count = type == D3DPT_LINELIST ? primitives * 2 : primitives + 2;
      Draw draw{calls[i].Text(), {}};
      for (IDirect3DVertexBuffer9* buffer : CGraphicBase::ms_alpd3dPDTVB) {
        if (fake::Fake::Label(buffer) != stream) continue;
        // The bytes are read now, not when the draw was made, so the draws since the mark must not
        // reuse a buffer. The copy starts at the buffer's beginning, which fits draws with start
        // vertex 0.
        const std::vector<uint8_t> bytes = fake::BufferBytes(buffer);
        draw.vertices.resize(count);
        std::memcpy(draw.vertices.data(), bytes.data(), count * sizeof(SPDTVertex));
      }
      draws.push_back(draw);
    }
    return draws;
  }

  // Owned by the fixture, but a test may destroy it early to watch what its destructor does.
  std::unique_ptr<CPythonGraphic> graphic_;
};

TEST_F(PythonGraphicTest, IsTheSingletonWithItsConstants) {
  EXPECT_EQ(CPythonGraphic::ms_singleton, graphic_.get());
  EXPECT_EQ(graphic_->GetOrthoDepth(), 1000.0f);
  // Alpha 0.5 x 255 = 127.5 is cut to 127, or 0x7F, and sits in the top byte above red.
  EXPECT_EQ(graphic_->GenerateColor(1, 0, 0, 0.5f), 0x7FFF0000u);
  EXPECT_EQ(graphic_->GetD3D(), CGraphicBase::ms_lpd3d);
  fake_.textureMemory() = 123456;
  EXPECT_EQ(graphic_->GetAvailableMemory(), 123456);
  graphic_->Destroy();
  EXPECT_EQ(CPythonGraphic::ms_singleton, graphic_.get()) << "Destroy leaves the object as it is";

  StderrCapture stderrText;
  // Destroyed by hand here so that the capture set up just before it sees the text written on
  // destruction.
  graphic_.reset();
  EXPECT_EQ(CPythonGraphic::ms_singleton, nullptr);
  EXPECT_THAT(stderrText.Text(), HasSubstr("Python Graphic Clear\n"));
}

// Inside a scene every transform reaches the device; other states only when they change.
TEST_F(PythonGraphicTest, InterfaceAndGameStatesSwitchInTheirOrder) {
  ASSERT_TRUE(CScreen::Begin());
  // Starting from the game state gives the switch below real changes to make; states that already
  // hold the wanted value would not show up among the calls.
  graphic_->SetGameRenderState();
  size_t mark = fake_.Mark();
  graphic_->SetInterfaceRenderState();
  const std::set<std::string> names = {"SetTransform", "SetSamplerState", "SetRenderState"};
  // In Direct3D's numbering transforms 3, 2 and 256 are projection, view and world, and render
  // states 27, 161 and 137 are alpha blending, multisample antialiasing and lighting. The
  // projection is sent twice, and both calls reach the device because transforms are not filtered
  // inside a scene.
  EXPECT_THAT(fake_.Since(mark, names),
              ElementsAre("SetTransform(3)", "SetTransform(2)", "SetTransform(256)", "SetSamplerState(0,6,0)",
                          "SetSamplerState(0,5,0)", "SetSamplerState(0,7,0)", "SetRenderState(27,1)",
                          "SetRenderState(161,0)", "SetTransform(3)", "SetRenderState(137,0)"));
  // The blend factors are absent from the calls above, since they already had these values, so
  // they are checked through the state manager instead.
  EXPECT_EQ(State().GetRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(State().GetRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(DeviceState().textureStageStates[0][D3DTSS_ALPHAOP], static_cast<DWORD>(D3DTOP_MODULATE))
      << "the blend recipe on stage 0";
  EXPECT_TRUE(D3DXMATRIX(DeviceState().view) == CGraphicBase::ms_matIdentity);
  EXPECT_TRUE(D3DXMATRIX(DeviceState().world) == CGraphicBase::ms_matIdentity);
  // The projection is a pixel grid of the back buffer with y downward.
  EXPECT_TRUE(D3DXMATRIX(DeviceState().projection) == CGraphicBase::ms_matProj);
  // The back buffer's far corner must land at the right and bottom of clip space, (1, -1). A y
  // axis pointing up would give +1 for the second value.
  const D3DXVECTOR3 corner(64, 48, 0);
  D3DXVECTOR3 ndc;
  D3DXVec3TransformCoord(&ndc, &corner, &CGraphicBase::ms_matProj);
  EXPECT_NEAR(ndc.x, 1.0f, 1e-6f);
  EXPECT_NEAR(ndc.y, -1.0f, 1e-6f);

  mark = fake_.Mark();
  graphic_->SetGameRenderState();
  // No transform is sent on the way back: the interface's projection stays in force until
  // something sets another, such as PopState or SetPerspective.
  EXPECT_THAT(fake_.Since(mark, names),
              ElementsAre("SetSamplerState(0,6,3)", "SetSamplerState(0,5,3)", "SetSamplerState(0,7,2)",
                          "SetRenderState(27,0)", "SetRenderState(137,1)", "SetRenderState(161,1)"));
  CScreen::End();
}

// A pop brings the projection back; the view comes from the current camera, not the record.
TEST_F(PythonGraphicTest, PopStateRestoresTheProjectionAndRereadsTheCamera) {
  // PopState takes its view from the current camera, so one is set up before anything is pushed.
  ScopedCamera camera(61);
  LookAt({0, -100, 50}, {0, 0, 0}, {0, 0, 1});
  CGraphicBase::SetPerspective(60, 4.0f / 3.0f, 1, 1000);
  const D3DXMATRIX perspective = CGraphicBase::ms_matProj;
  // Two different projections are pushed so that the pops below show the order, last in first out.
  graphic_->PushState();
  CGraphicBase::SetOrtho2D(64, 48, 1000);
  const D3DXMATRIX ortho = CGraphicBase::ms_matProj;
  graphic_->PushState();

  // Both the projection and the camera change after the pushes. A pop that restored a recorded
  // view would bring back the old camera and fail the comparison with cameraView.
  CGraphicBase::SetPerspective(30, 1, 1, 10);
  LookAt({300, 0.5f, 20}, {0, 0, 0}, {0, 0, 1});
  const D3DXMATRIX cameraView = camera->GetViewMatrix();
  CGraphicBase::ms_matView = CGraphicBase::ms_matIdentity;  // a stale copy the pop replaces

  D3DXMATRIX cached;
  // The last one pushed comes back first. Each pop must update the class's own matrix and the
  // state manager's copy together, or later draws and later calculations would disagree.
  for (const D3DXMATRIX& projection : {ortho, perspective}) {
    graphic_->PopState();
    EXPECT_EQ(CGraphicBase::ms_matProj, projection);
    State().GetTransform(D3DTS_PROJECTION, &cached);
    EXPECT_EQ(cached, projection);
    EXPECT_EQ(CGraphicBase::ms_matView, cameraView);
  }

  // Taken before SetPerspective on purpose: outside a scene the new projection stays in the state
  // manager, so neither that call nor the pop of an empty stack may reach the device.
  const size_t mark = fake_.Mark();
  CGraphicBase::SetPerspective(45, 1, 1, 100);
  const D3DXMATRIX last = CGraphicBase::ms_matProj;
  graphic_->PopState();  // empty
  EXPECT_EQ(CGraphicBase::ms_matProj, last);
  State().GetTransform(D3DTS_PROJECTION, &cached);
  EXPECT_EQ(cached, last);
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
}

TEST_F(PythonGraphicTest, OneViewportIsSavedAndRestored) {
  const D3DVIEWPORT9 whole = DeviceState().viewport;
  ASSERT_EQ(whole.Width, 64u);
  // D3DVIEWPORT9 is a plain struct without an equality operator, so its six fields are compared
  // one by one.
  const auto same = [](const D3DVIEWPORT9& a, const D3DVIEWPORT9& b) {
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height && a.MinZ == b.MinZ &&
           a.MaxZ == b.MaxZ;
  };

  // Fractions are cut, not rounded: 8.9 becomes 8 and 32.7 becomes 32. The depth range is set to
  // 0..1.
  graphic_->SetViewport(8.9f, 4.2f, 32.7f, 20.0f);
  EXPECT_TRUE(same(DeviceState().viewport, {8, 4, 32, 20, 0.0f, 1.0f}));
  graphic_->RestoreViewport();
  EXPECT_TRUE(same(DeviceState().viewport, whole));

  // Two in a row: the restore brings back the first one.
  graphic_->SetViewport(1, 1, 10, 10);
  // There is one slot, not a stack: this call replaces the saved whole viewport with the 10 x 10
  // one, so calls to SetViewport cannot be nested.
  graphic_->SetViewport(2, 2, 20, 20);
  graphic_->RestoreViewport();
  EXPECT_TRUE(same(DeviceState().viewport, {1, 1, 10, 10, 0.0f, 1.0f}));

  // A refused viewport is traced; the saved one is what was current before.
  fake_.Fail("SetViewport", D3DERR_INVALIDCALL);
  {
    StderrCapture stderrText;
    // The message shows the cut integers, 1 for 1.5 and 4 for 4.9.
    graphic_->SetViewport(1.5f, 2, 3, 4.9f);
    EXPECT_THAT(stderrText.Text(), HasSubstr("CPythonGraphic::SetViewport(1, 2, 3, 4) - Error"));
  }
  // What gets saved here is the viewport the device really has, still 1, 1, 10, 10, and not the
  // refused one.
  graphic_->SetViewport(5, 5, 5, 5);
  graphic_->RestoreViewport();
  EXPECT_TRUE(same(DeviceState().viewport, {1, 1, 10, 10, 0.0f, 1.0f}));
}

TEST_F(PythonGraphicTest, TheCursorRayIsTakenOverTheBackBuffer) {
  LookAt({3, -40, 25}, {0, 0, 0}, {0, 0, 1});
  CGraphicBase::SetPerspective(60, 64.0f / 48.0f, 1, 1000);
  CScreen::SetCursorPosition(10, 30, 64, 48);
  const D3DXVECTOR3 expected = CGraphicBase::ms_vtPickRayDir;
  // Moves the ray away from the expected one; otherwise the comparison would pass even if the call
  // under test did nothing.
  CScreen::SetCursorPosition(0, 0, 64, 48);
  graphic_->SetCursorPosition(10, 30);
  EXPECT_EQ(CGraphicBase::ms_vtPickRayDir, expected);
}

TEST_F(PythonGraphicTest, OmniLightSetsTheMaterialAndTwoLights) {
  const size_t mark = fake_.Mark();
  graphic_->SetOmniLight();
  // The material is set first, then each light is described before it is switched on.
  EXPECT_THAT(
      fake_.Since(mark, {"SetMaterial", "SetLight", "LightEnable"}),
      ElementsAre("SetMaterial()", "SetLight(0)", "LightEnable(0,1)", "SetLight(1)", "LightEnable(1,1)"));
  D3DMATERIAL9 material;
  State().GetMaterial(&material);
  EXPECT_EQ(DeviceState().material.Ambient.r, 0.3f);
  EXPECT_EQ(material.Diffuse.a, 1.0f);
  EXPECT_EQ(material.Ambient.g, 0.3f);
  EXPECT_EQ(material.Emissive.b, 0.1f);

  struct Expected {
    D3DLIGHTTYPE type;
    D3DVECTOR position;
    float attenuation0, attenuation1;
  };
  // The two lights differ in these fields alone among those checked; direction, colours, range,
  // falloff and cone angles are the same for both.
  const Expected expected[2] = {{D3DLIGHT_SPOT, {50, 150, 350}, 0.0f, 0.005f},
                                {D3DLIGHT_POINT, {0, 200, 200}, 0.1f, 0.01f}};
  for (DWORD i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    D3DLIGHT9 light;
    State().GetLight(i, &light);
    EXPECT_EQ(light.Type, expected[i].type);
    EXPECT_EQ(light.Position.x, expected[i].position.x);
    EXPECT_EQ(light.Position.y, expected[i].position.y);
    EXPECT_EQ(light.Position.z, expected[i].position.z);
    EXPECT_EQ(light.Direction.z, -0.9f);
    EXPECT_EQ(light.Diffuse.g, 1.0f);
    EXPECT_EQ(light.Ambient.b, 1.0f);
    EXPECT_EQ(light.Range, 500.0f);
    EXPECT_EQ(light.Falloff, 1.0f);
    EXPECT_EQ(light.Attenuation0, expected[i].attenuation0);
    EXPECT_EQ(light.Attenuation1, expected[i].attenuation1);
    // The angles are in radians: a 30 degree inner cone (pi / 6) inside a 45 degree outer one (pi
    // / 4).
    EXPECT_EQ(light.Theta, 0.5235988f);
    EXPECT_EQ(light.Phi, 0.7853982f);
  }
}

// v = i x gamma x 255; above 32767 the entry is 32768 + min(v - 32767, 32767).
TEST_F(PythonGraphicTest, TheGammaRampFollowsItsFormula) {
  graphic_->SetGamma(1.0f);
  EXPECT_EQ(fake_.Count("SetGammaRamp"), 0u) << "no full-screen gamma in the caps";

  // The same call now reaches the device, so the capability is looked up on each SetGamma and not
  // kept from creation.
  fake_.deviceCaps().Caps2 = D3DCAPS2_FULLSCREENGAMMA;
  struct Case {
    float gamma;
    int index;
    WORD entry;
  };
  // Index 128 gives 32640 and stays as it is; 129 gives 32895, which is 128 over 32767 and becomes
  // 32768 + 128 = 32896. At gamma 2 index 200 gives 102000 and stops at 65535. A negative gamma
  // stops at 0, and a huge one must not overflow the 16-bit entry.
  const Case cases[] = {
      {1.0f, 0, 0},       {1.0f, 1, 255},     {1.0f, 128, 32640}, {1.0f, 129, 32896},  {1.0f, 255, 65026},
      {0.5f, 255, 32512}, {2.0f, 200, 65535}, {-1.0f, 9, 0},      {1e30f, 255, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.gamma << " [" << c.index << "]");
    const size_t mark = fake_.Mark();
    graphic_->SetGamma(c.gamma);
    EXPECT_THAT(fake_.Since(mark, {"SetGammaRamp"}), ElementsAre("SetGammaRamp(0,0)"));
    ASSERT_TRUE(DeviceState().gammaRamp.has_value());
    const D3DGAMMARAMP& ramp = *DeviceState().gammaRamp;
    EXPECT_EQ(ramp.red[c.index], c.entry);
    EXPECT_EQ(ramp.green[c.index], c.entry);
    EXPECT_EQ(ramp.blue[c.index], c.entry);
  }
}

// ---- the cool-time shade --------------------------------------------------------------------------

// f = 0 shades the whole square with eight triangles; the clear part grows clockwise from twelve
// o'clock; a part-way entry ends between two points of the walk.
TEST_F(PythonGraphicTest, TheCoolTimeShadeAtSeveralFractions) {
  constexpr float cx = 100, cy = 50, r = 10;
  struct Case {
    float fraction;
    int triangles;
    std::vector<D3DXVECTOR2> rim;  // after the centre and the top middle
  };
  // Offsets from the centre in units of r, with y downward: top left, left, bottom left, bottom,
  // bottom right, right, top right and back to the top middle. The walk runs anticlockwise, so
  // taking points off its end opens the clear part clockwise.
  const std::vector<D3DXVECTOR2> walk = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1},
                                         {1, 1},   {1, 0},  {1, -1}, {0, -1}};
  // With the centre and the top middle in front, n points of the walk make a fan of n triangles.
  const auto first = [&](int n) { return std::vector<D3DXVECTOR2>(walk.begin(), walk.begin() + n); };
  const auto plus = [](std::vector<D3DXVECTOR2> v, D3DXVECTOR2 p) {
    v.push_back(p);
    return v;
  };
  // An eighth of the fraction is one step of the walk. At 0.3, 2.4 steps are clear and 5.6 remain:
  // five whole points, then one 0.6 of the way from (1, 1) to (1, 0), at y = 0.4. At 0.9 just 0.8
  // of the first step remains, giving (-0.8, -1). Below 0 it is drawn as 0.
  const Case cases[] = {
      {0.0f, 8, first(8)},
      {-1.0f, 8, first(8)},
      {0.25f, 6, first(6)},
      {0.5f, 4, first(4)},
      {0.3f, 6, plus(first(5), {1, 0.4f})},
      {0.9f, 1, {{-0.8f, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    const size_t mark = fake_.Mark();
    graphic_->RenderCoolTimeBox(cx, cy, r, c.fraction);
    const std::vector<Draw> draws = Draws(mark);
    ASSERT_EQ(draws.size(), 1u);
    // Type 6 is a triangle fan, so one draw covers the whole shade and the centre is streamed
    // once.
    EXPECT_EQ(draws[0].call, "DrawPrimitive(6,0," + std::to_string(c.triangles) + ")");
    const std::vector<SPDTVertex>& v = draws[0].vertices;
    ASSERT_EQ(v.size(), c.rim.size() + 2);
    EXPECT_EQ(v[0].position, D3DXVECTOR3(cx, cy, 0));
    EXPECT_EQ(v[1].position, D3DXVECTOR3(cx, cy - r, 0));
    for (size_t i = 0; i < c.rim.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(v[i + 2].position.x, cx + c.rim[i].x * r, 1e-4f);
      EXPECT_NEAR(v[i + 2].position.y, cy + c.rim[i].y * r, 1e-4f);
      EXPECT_EQ(v[i + 2].position.z, 0.0f);
    }
    for (const SPDTVertex& vertex : v) EXPECT_EQ(vertex.diffuse, 0x80000000u);
  }

  // NaN compares false with every number, so a lone check for a fraction of 1 or more would let it
  // through. It has to end without a single device call, like a finished cool-down.
  for (float over : {1.0f, 2.0f, NAN}) {
    SCOPED_TRACE(over);
    const size_t mark = fake_.Mark();
    graphic_->RenderCoolTimeBox(cx, cy, r, over);
    EXPECT_THAT(fake_.Since(mark), IsEmpty());
  }
}

// Stage 0 takes the diffuse colour and alpha for the draw and gets its values back afterwards.
TEST_F(PythonGraphicTest, TheCoolTimeShadeSetsAndRestoresItsStage) {
  const size_t mark = fake_.Mark();
  graphic_->RenderCoolTimeBox(10, 10, 5, 0);
  // In Direct3D's numbering stage states 2, 1 and 5 are the first colour argument, the colour
  // operation and the first alpha argument. They select the diffuse colour for the draw, then
  // return to texture and modulate. Vertex format 322 is 0x142: position, diffuse colour and one
  // set of texture coordinates.
  EXPECT_THAT(
      fake_.Since(mark, {"SetTextureStageState", "SetTexture", "SetFVF", "DrawPrimitive"}),
      ElementsAre("SetTextureStageState(0,2,0)", "SetTextureStageState(0,1,2)", "SetTextureStageState(0,5,0)",
                  "SetFVF(322)", "DrawPrimitive(6,0,8)", "SetTextureStageState(0,2,2)",
                  "SetTextureStageState(0,1,4)", "SetTextureStageState(0,5,2)"));
  // The alpha operation already selects its first argument, so changing that argument is enough
  // and no call for the operation appears in the list.
  EXPECT_EQ(DeviceState().textureStageStates[0][D3DTSS_ALPHAOP], static_cast<DWORD>(D3DTOP_SELECTARG1));

  // A ring buffer that cannot be locked: nothing is set or drawn.
  fake_.Fail("Lock", D3DERR_INVALIDCALL);
  // The vertices have to be streamed before the stage is touched; then a failed lock can return at
  // once with nothing to put back.
  const size_t failed = fake_.Mark();
  graphic_->RenderCoolTimeBox(10, 10, 5, 0);
  EXPECT_THAT(fake_.Since(failed, {"SetTextureStageState", "DrawPrimitive"}), IsEmpty());
}

// ---- button frames --------------------------------------------------------------------------------

TEST_F(PythonGraphicTest, ButtonFramesLightOneCornerAndShadeTheOther) {
  constexpr DWORD kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000;
  struct Line {
    float sx, sy, ex, ey;
    DWORD colour;
  };
  struct Case {
    const char* name;
    std::function<void()> draw;
    DWORD topLeft, bottomRight;
  };
  const Case cases[] = {
      {"up", [&] { graphic_->RenderUpButton(10, 20, 50, 40); }, kWhite, kBlack},
      {"down", [&] { graphic_->RenderDownButton(10, 20, 50, 40); }, kBlack, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A colour used by neither kind of edge, so that the outline's vertices can be told from the
    // four edges drawn after it.
    CScreen::SetDiffuseColor(kRed);
    const size_t mark = fake_.Mark();
    c.draw();
    const std::vector<Draw> draws = Draws(mark);
    // One draw for the outline and one for each edge. The outline has to come first, because it
    // runs along the same lines and would otherwise paint over the edges.
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[0].call, "DrawPrimitive(2,0,4)") << "the box outline first";
    for (const SPDTVertex& v : draws[0].vertices) EXPECT_EQ(v.diffuse, kRed);
    // Top, left, bottom, right. The corners (10, 40) and (50, 20) belong to edges of both colours,
    // so this order matters there.
    const Line edges[4] = {{10, 20, 50, 20, c.topLeft},
                           {10, 20, 10, 40, c.topLeft},
                           {10, 40, 50, 40, c.bottomRight},
                           {50, 20, 50, 40, c.bottomRight}};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const std::vector<SPDTVertex>& v = draws[i + 1].vertices;
      ASSERT_EQ(v.size(), 2u);
      EXPECT_EQ(v[0].position, D3DXVECTOR3(edges[i].sx, edges[i].sy, 0));
      EXPECT_EQ(v[1].position, D3DXVECTOR3(edges[i].ex, edges[i].ey, 0));
      EXPECT_EQ(v[0].diffuse, edges[i].colour);
      EXPECT_EQ(v[1].diffuse, edges[i].colour);
    }
    // The frame does not put the caller's colour back: whoever draws after it must set a diffuse
    // colour again.
    EXPECT_EQ(CScreen::ms_diffuseColor, c.bottomRight) << "left at the last colour set";
  }
  // The colour is static and outlives the fixture, so white is put back for the tests that follow.
  CScreen::SetDiffuseColor(kWhite);
}

// ---- screenshots ----------------------------------------------------------------------------------

class ScreenShotTest : public PythonGraphicTest {
 protected:
  void SetUp() override {
    PythonGraphicTest::SetUp();
    // The data path belongs to the whole process, so the old value is kept in a string and set
    // again in TearDown.
    previousData_ = ZibarPlatform_GetDataPath();
    NerimIOS_SetDataPath(data_.path().c_str());
    // The working directory is the data directory too, so relative names in these tests land where
    // the data path points.
    cwd_ = std::make_unique<ScopedCwd>(data_.path());
  }
  void TearDown() override {
    // The target is unbound and released while the device still exists, which is why this comes
    // before the base class's TearDown.
    if (target_) {
      Device()->SetRenderTarget(0, nullptr);
      target_->Release();
    }
    // The working directory is left before data_ is destroyed along with the fixture.
    cwd_.reset();
    NerimIOS_SetDataPath(previousData_.c_str());
    PythonGraphicTest::TearDown();
  }

  IDirect3DDevice9Ex* Device() { return CGraphicBase::ms_lpd3dDevice; }

  // A render target of that format, its pixels made by fill(x, y, pixel bytes).
  void Target(D3DFORMAT format, UINT width, UINT height,
              const std::function<void(UINT, UINT, uint8_t*)>& fill, UINT bytesPerPixel) {
    // A test may call this once per case, so the target of the previous case is unbound and given
    // back first.
    if (target_) {
      Device()->SetRenderTarget(0, nullptr);
      target_->Release();
    }
    ASSERT_EQ(
        Device()->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, FALSE, &target_, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(target_->LockRect(&locked, nullptr, 0), D3D_OK);
    // Rows are stepped by the lock's pitch, which may be larger than width x bytesPerPixel.
    for (UINT y = 0; y < height; ++y)
      for (UINT x = 0; x < width; ++x)
        fill(x, y, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytesPerPixel);
    target_->UnlockRect();
    ASSERT_EQ(Device()->SetRenderTarget(0, target_), D3D_OK);
  }

  // The written file as R, G, B, or empty when it is not an image of that size.
  std::vector<uint8_t> ReadImage(const std::string& path, int width, int height) {
    Picture picture;
    // An unreadable file and a wrong size both come back empty, so callers check the size before
    // they index into the pixels.
    if (!picture.Read(path)) return {};
    EXPECT_EQ(picture.fileChannels(), 3);
    if (picture.width() != width || picture.height() != height) return {};
    return picture.rgb();
  }

  TempDir data_;
  std::string previousData_;
  std::unique_ptr<ScopedCwd> cwd_;
  // Holds one reference, given back in Target or in TearDown.
  IDirect3DSurface9* target_ = nullptr;
};

void Put16(uint8_t* p, unsigned v) {
  // Low byte first, the way 16-bit pixels lie in memory: 0xF800 is stored as 00 F8.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Each format's channels, taken at their own width, widen by repeating their top bits (green of
// R5G6B5 takes its top four bits: g >> 2).
TEST_F(ScreenShotTest, EachFormatBecomesRgbInAPngFile) {
  constexpr UINT kWidth = 4, kHeight = 3;
  struct Case {
    const char* name;
    D3DFORMAT format;
    UINT bytes;
    std::function<void(UINT, UINT, uint8_t*)> fill;
    std::function<std::array<int, 3>(UINT, UINT)> expected;
  };
  // The three factors make neighbouring pixels and channels differ, so swapped channels or rows
  // are noticed. Pixel (1, 2) has red 135, green 224 and blue 313 % 256 = 57.
  const auto channel = [](UINT x, UINT y, int k) {
    return static_cast<int>((x * 61 + y * 37 + k * 89) % 256);
  };
  const auto c5 = [](UINT x, UINT y, int k) { return static_cast<unsigned>((x * 7 + y * 5 + k * 11) % 32); };
  const auto c6 = [](UINT x, UINT y) { return static_cast<unsigned>((x * 13 + y * 23 + 3) % 64); };
  // Full intensity stays full: 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
  const auto widen5 = [](unsigned c) { return static_cast<int>((c << 3) | (c >> 2)); };
  const auto bgra = [&](UINT x, UINT y, uint8_t* p) {
    // The formats name their channels from the high bits down, so in memory blue comes first. The
    // fourth byte is a filler that must not show up in the picture.
    p[0] = uint8_t(channel(x, y, 2)), p[1] = uint8_t(channel(x, y, 1)), p[2] = uint8_t(channel(x, y, 0));
    p[3] = 0x5A;
  };
  const auto rgb8 = [&](UINT x, UINT y) {
    return std::array<int, 3>{channel(x, y, 0), channel(x, y, 1), channel(x, y, 2)};
  };
  const auto fill555 = [&](UINT x, UINT y, uint8_t* p) {
    // The top bit is set in every pixel and must not leak into red, which takes the five bits
    // below it.
    Put16(p, 0x8000 | c5(x, y, 0) << 10 | c5(x, y, 1) << 5 | c5(x, y, 2));
  };
  const auto rgb555 = [&](UINT x, UINT y) {
    return std::array<int, 3>{widen5(c5(x, y, 0)), widen5(c5(x, y, 1)), widen5(c5(x, y, 2))};
  };
  const Case cases[] = {
      {"X8R8G8B8", D3DFMT_X8R8G8B8, 4, bgra, rgb8},
      {"A8R8G8B8", D3DFMT_A8R8G8B8, 4, bgra, rgb8},
      {"R8G8B8", D3DFMT_R8G8B8, 3,
       [&](UINT x, UINT y, uint8_t* p) {
         p[0] = uint8_t(channel(x, y, 2)), p[1] = uint8_t(channel(x, y, 1)), p[2] = uint8_t(channel(x, y, 0));
       },
       rgb8},
      {"R5G6B5", D3DFMT_R5G6B5, 2,
       [&](UINT x, UINT y, uint8_t* p) { Put16(p, c5(x, y, 0) << 11 | c6(x, y) << 5 | c5(x, y, 2)); },
       [&](UINT x, UINT y) {
         const unsigned g = c6(x, y);
         // For g = 32 this gives 128 | 8 = 136, and for 63 it gives 252 | 15 = 255.
         return std::array<int, 3>{widen5(c5(x, y, 0)), static_cast<int>(((g << 2) | (g >> 2)) & 0xFF),
                                   widen5(c5(x, y, 2))};
       }},
      {"X1R5G5B5", D3DFMT_X1R5G5B5, 2, fill555, rgb555},
      {"A1R5G5B5", D3DFMT_A1R5G5B5, 2, fill555, rgb555},
      // Not converted: the rows stay black.
      {"A8B8G8R8", D3DFMT_A8B8G8R8, 4, bgra,
       [](UINT, UINT) {
         // The save still reports success for this format, so its return value does not tell a
         // caller that the picture is black.
         return std::array<int, 3>{0, 0, 0};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target(c.format, kWidth, kHeight, c.fill, c.bytes);
    const std::string name = std::string(c.name) + ".jpg";
    ASSERT_TRUE(graphic_->SaveScreenShot(name.c_str()));
    EXPECT_EQ(data_.read(name).substr(0, 8), "\x89PNG\r\n\x1a\n") << "PNG whatever the extension";
    const std::vector<uint8_t> rgb = ReadImage(data_.file(name), kWidth, kHeight);
    ASSERT_EQ(rgb.size(), kWidth * kHeight * 3u);
    for (UINT y = 0; y < kHeight; ++y)
      for (UINT x = 0; x < kWidth; ++x) {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        const std::array<int, 3> want = c.expected(x, y);
        // Rows are packed without padding, three bytes a pixel: pixel (1, 2) starts at (2 x 4 + 1)
        // x 3 = 27.
        const uint8_t* got = rgb.data() + (y * kWidth + x) * 3;
        EXPECT_EQ(got[0], want[0]);
        EXPECT_EQ(got[1], want[1]);
        EXPECT_EQ(got[2], want[2]);
      }
  }
}

// The path the grp module makes: the data directory, "\RAVOK2\" and the name, resolved ignoring
// case the way every file call resolves it.
TEST_F(ScreenShotTest, TheFileLandsInTheDataDirectorysScreenshotFolder) {
  // The folder is made beforehand, since saving does not create a missing one.
  ASSERT_EQ(mkdir(data_.file("RAVOK2").c_str(), 0755), 0);
  Target(
      D3DFMT_X8R8G8B8, 2, 2, [](UINT x, UINT, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t(x * 255); }, 4);
  // An absolute path with backslashes, a relative one in lower case and one with a drive letter
  // must all reach the same folder.
  for (const std::string& path :
       {data_.path() + "\\RAVOK2\\0303_140509.jpg", std::string("ravok2\\0303_140510.jpg"),
        std::string("d:\\RAVOK2\\0303_140511.jpg")}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(graphic_->SaveScreenShot(path.c_str()));
  }
  for (const char* name : {"0303_140509.jpg", "0303_140510.jpg", "0303_140511.jpg"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> rgb = ReadImage(data_.file(std::string("RAVOK2/") + name), 2, 2);
    ASSERT_EQ(rgb.size(), 12u);
    // The left pixel is black and the right one white, so bytes 0 and 3 are enough to tell them
    // apart.
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[3], 255);
  }
}

// Script-given names stay inside the data directory; nothing is read from the device for a
// refused one.
TEST_F(ScreenShotTest, PathsOutsideTheDataDirectoryAreRefused) {
  Target(
      D3DFMT_X8R8G8B8, 2, 2, [](UINT, UINT, uint8_t* p) { p[0] = 1; }, 4);
  const std::string data = data_.path();
  // The list holds paths that climb out with either kind of slash, absolute paths elsewhere, and
  // paths that name no file. The sibling case needs the comparison with the data directory to end
  // at a separator, because a bare prefix match would accept it.
  const std::string refused[] = {
      "",
      "../escape.jpg",
      "sub/../../escape.jpg",
      "RAVOK2\\..\\..\\escape.jpg",
      "d:\\..\\escape.jpg",
      "/tmp/escape.jpg",
      data + "/../escape.jpg",
      data + "2/escape.jpg",  // a sibling whose name starts like the data directory
      data,
      "RAVOK2/",
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    StderrCapture stderrText;
    const size_t mark = fake_.Mark();
    EXPECT_FALSE(graphic_->SaveScreenShot(path.c_str()));
    EXPECT_THAT(stderrText.Text(), HasSubstr("Refused screenshot path outside the data directory"));
    // An empty record shows that the path is judged before the device is asked for anything.
    EXPECT_THAT(fake_.Since(mark), IsEmpty());
  }
  EXPECT_FALSE(graphic_->SaveScreenShot(nullptr));
  EXPECT_FALSE(data_.exists("../escape.jpg"));

  // Without a data path the working directory stands for it.
  NerimIOS_SetDataPath("");
  // realpath resolves symbolic links, so the path below is given in its resolved form. Passing a
  // null buffer makes it allocate the result, which is why it is freed here.
  char* cwd = realpath(".", nullptr);
  ASSERT_NE(cwd, nullptr);
  const std::string inside = std::string(cwd) + "/inside.jpg";
  std::free(cwd);
  EXPECT_TRUE(graphic_->SaveScreenShot(inside.c_str()));
  EXPECT_TRUE(data_.exists("inside.jpg"));
}

TEST_F(ScreenShotTest, RefusedFormatsAreReportedBeforeAnyCopy) {
  struct Case {
    D3DFORMAT format;
    const char* message;
  };
  // The number in each message is the value of the D3DFORMAT constant, so 26 stands for A4R4G4B4.
  const Case cases[] = {
      {D3DFMT_A4R4G4B4, "Unsupported BackBuffer Format(26). Please contact Ravok 2 Administrator."},
      {D3DFMT_R3G3B2, "Unsupported BackBuffer Format(27). Please contact Ravok 2 Administrator."},
      {D3DFMT_A8R3G3B2, "Unsupported BackBuffer Format(29). Please contact Ravok 2 Administrator."},
      {D3DFMT_X4R4G4B4, "Unsupported BackBuffer Format(30). Please contact Ravok 2 Administrator."},
      {D3DFMT_A2B10G10R10, "Unsupported BackBuffer Format(31). Please contact Ravok 2 Administrator."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The pixels are left unfilled because the format alone decides. That is also why 2 bytes a
    // pixel will do even for the formats of other sizes.
    Target(
        c.format, 2, 2, [](UINT, UINT, uint8_t*) {}, 2);
    // Counted after the target is made, so any surplus later is a reference the refused save kept.
    const int live = fake_.LiveObjects();
    StderrCapture stderrText;
    const size_t mark = fake_.Mark();
    EXPECT_FALSE(graphic_->SaveScreenShot("refused.jpg"));
    EXPECT_THAT(stderrText.Text(), HasSubstr(c.message));
    EXPECT_EQ(fake_.Since(mark, {"CreateOffscreenPlainSurface"}).size(), 0u);
    EXPECT_EQ(fake_.LiveObjects(), live) << "the render target's reference is given back";
    EXPECT_FALSE(data_.exists("refused.jpg"));
  }
}

// Every failure is reported with the device's code, gives back what it holds and writes nothing.
TEST_F(ScreenShotTest, DeviceFailuresAreReportedAndLeaveNothing) {
  Target(
      D3DFMT_X8R8G8B8, 2, 2, [](UINT, UINT, uint8_t* p) { p[0] = 1; }, 4);
  struct Case {
    const char* call;
    HRESULT hr;
    const char* message;
  };
  // The cases follow the steps of a save, so each later one fails while more is held: first
  // nothing, then the target, then the offscreen surface as well.
  const Case cases[] = {
      {"GetRenderTarget", D3DERR_INVALIDCALL, "Failed to get render target (0x8876086c)"},
      {"CreateOffscreenPlainSurface", D3DERR_OUTOFVIDEOMEMORY,
       "Failed to create offscreen surface (0x8876017c)"},
      {"GetRenderTargetData", D3DERR_NOTAVAILABLE, "Failed to get render target data (0x8876086a)"},
      {"LockRect", D3DERR_WASSTILLDRAWING, "Failed to lock the surface (0x8876021c)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const int live = fake_.LiveObjects();
    // Set after Target has run, because Target locks a surface itself and would trip over the
    // LockRect case.
    fake_.Fail(c.call, c.hr);
    StderrCapture stderrText;
    EXPECT_FALSE(graphic_->SaveScreenShot("failed.jpg"));
    EXPECT_THAT(stderrText.Text(), HasSubstr(c.message));
    EXPECT_EQ(fake_.LiveObjects(), live);
    EXPECT_FALSE(data_.exists("failed.jpg"));
    // Cleared so that a failure set for this case cannot reach the next one.
    fake_.ClearFailures();
  }
}

// The client's picture (a path the user named): anywhere, through the same format check and
// conversion; where the device cannot copy the target, the target itself is read.
TEST_F(ScreenShotTest, TheUsersPictureGoesAnywhereAndReadsTheTargetWhereTheDeviceCannotCopyIt) {
  // The left pixel is pure red, 0xF800, and the right one white. A mix-up of channels or of pixel
  // order would change the six bytes checked below.
  Target(
      D3DFMT_R5G6B5, 2, 1, [](UINT x, UINT, uint8_t* p) { Put16(p, x ? 0xFFFF : 0xF800); }, 2);
  // A directory outside the data path, which SaveScreenShot would refuse.
  TempDir elsewhere;
  for (const bool canCopy : {true, false}) {
    SCOPED_TRACE(canCopy ? "copied" : "locked");
    if (!canCopy) fake_.Fail("GetRenderTargetData", D3DERR_NOTAVAILABLE);
    const int live = fake_.LiveObjects();
    const std::string path = elsewhere.file(canCopy ? "copied.png" : "locked.png");
    ASSERT_TRUE(graphic_->SaveRenderTargetPicture(path.c_str()));
    // Both ways of reading have to give back their references, including the offscreen surface
    // left over when the copy fails.
    EXPECT_EQ(fake_.LiveObjects(), live);
    const std::vector<uint8_t> rgb = ReadImage(path, 2, 1);
    ASSERT_EQ(rgb.size(), 6u);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2], rgb[3], rgb[4], rgb[5]}),
              (std::vector<int>{255, 0, 0, 255, 255, 255}));
    fake_.ClearFailures();
  }
  // A script's screenshot still takes no read without the copy.
  fake_.Fail("GetRenderTargetData", D3DERR_NOTAVAILABLE);
  StderrCapture stderrText;
  // The name is a plain one inside the data directory, so the path check passes and the failed
  // copy is what stops it.
  EXPECT_FALSE(graphic_->SaveScreenShot("nocopy.jpg"));
  EXPECT_THAT(stderrText.Text(), HasSubstr("Failed to get render target data"));
  fake_.ClearFailures();
}

TEST_F(ScreenShotTest, AFileThatCannotBeWrittenIsAFailure) {
  Target(
      D3DFMT_X8R8G8B8, 4, 3, [](UINT, UINT, uint8_t* p) { p[0] = 1; }, 4);
  // A directory with the file's name cannot be opened for writing, which gives a second kind of
  // failure beside the missing folder.
  ASSERT_EQ(mkdir(data_.file("taken.jpg").c_str(), 0755), 0);
  for (const char* path : {"missing/shot.jpg", "taken.jpg"}) {
    SCOPED_TRACE(path);
    StderrCapture stderrText;
    EXPECT_FALSE(graphic_->SaveScreenShot(path));
    // The message repeats the path as the caller gave it, not the resolved one, followed by the
    // picture's width and height.
    EXPECT_THAT(stderrText.Text(), HasSubstr(std::string("Failed to save Image file. (") + path + ", 4, 3)"));
  }
  EXPECT_FALSE(data_.exists("missing"));
}

}  // namespace
}  // namespace nerim::test::graphics
