// A model drawn on the Direct3D emulation over headless Mesa and read back: the scene model
// (SceneFile) loaded by path through the resource manager from an archive, playing "idle", then
// cross-fading into "walk" over 0.2 s, for 30 frames of 1/32 s. At chosen frames each mesh's colour
// lies where its vertices, posed by matrices worked out by hand, project through the fixed camera,
// and the blend pass mixes the half-transparent glass over what is under it.
#include <cmath>
#include <map>

#include "GraphicsFixture.h"
#include "ModelFixture.h"
#include "Screen.h"

namespace nerim::test::models {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 30;
constexpr float kFrameSeconds = 1.0f / 32;
constexpr int kSwitchFrame = 8;  // at 0.25 s
constexpr float kBlendSeconds = 0.2f;

// How far "walk" has taken over at a frame: the cubic ease curves of the two controls, (1, 1, 0, 0)
// out and (0, 0, 1, 1) in, sum to 1, so the pose is (1 - s) x idle + s x walk with s = 3d^2 - 2d^3.
float WalkShare(int frame) {
  const float d = (frame * kFrameSeconds - kSwitchFrame * kFrameSeconds) / kBlendSeconds;
  if (d <= 0) return 0;
  if (d >= 1) return 1;
  return 3 * d * d - 2 * d * d * d;
}

// The bones' world places along y at a frame: "root" goes to -s, "arm" (1.5 s under it) to 0.5 s.
struct Pose {
  float root, arm;
  // The glass follows "root" at x = -2 and "arm" at x = 2, in a straight line between.
  float GlassOffset(float x) const { return root + (x + 2) / 4 * (arm - root); }
};
Pose PoseAt(int frame) {
  const float s = WalkShare(frame);
  return {-s, 0.5f * s};
}

// The fixed camera: x from -4 to 4 and y from -3 to 3 over the window, y up.
struct Pixel {
  int x, y;
};
Pixel Project(float x, float y) {
  return {static_cast<int>((x + 4) / 8 * kWidth), static_cast<int>((3 - y) / 6 * kHeight)};
}

struct Colour {
  int r, g, b;
};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kOpaqueRed{255, 0, 0};
constexpr Colour kOpaqueGreen{0, 255, 0};
constexpr Colour kGlassOverBlack{0, 0, 128};
constexpr Colour kGlassOverRed{127, 0, 128};

class ModelSceneGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kWidth, kHeight), CGraphicDevice::CREATE_OK);
  }
  void TearDown() override {
    Game([this] {
      if (instance_) CGrannyModelInstance::Delete(instance_);
      data_.Close();
    });
    GraphicsDeviceTest::TearDown();
  }

  void ExpectColour(const std::vector<uint8_t>& pixels, float x, float y, Colour c, const char* what) {
    const Pixel p = Project(x, y);
    SCOPED_TRACE(::testing::Message()
                 << what << " at (" << x << ", " << y << "), pixel " << p.x << "," << p.y);
    const Bgra got = At(pixels, p.x, p.y);
    EXPECT_NEAR(got.r, c.r, 6);
    EXPECT_NEAR(got.g, c.g, 6);
    EXPECT_NEAR(got.b, c.b, 6);
  }

  ModelData data_;
  CGrannyModelInstance* instance_ = nullptr;
};

TEST_F(ModelSceneGLTest, EachMeshDrawsWhereItsPosedVerticesProjectThroughTheCrossFade) {
  const std::vector<int> chosen = {4, 11, 13, 20, 29};
  std::map<int, std::vector<uint8_t>> frames;
  Game([&] {
    data_.Open();
    Files files = SceneTextures("pc/scene/");
    files.emplace_back("pc/scene/scene.gr2", gr2::WriteFile(SceneFile()));
    data_.AddArchive(dir_, files);
    CGraphicThing* thing = data_.Thing("pc/scene/scene.gr2");
    ASSERT_TRUE(thing && !thing->IsEmpty());
    ASSERT_EQ(thing->GetMotionCount(), 2);
    instance_ = CGrannyModelInstance::New();
    instance_->SetMainModelPointer(thing->GetModelPointer(0), nullptr);
    instance_->SetMotionPointer(thing->GetMotionPointer(0), 0, 0, 1);

    CStateManager& state = CStateManager::Instance();
    D3DXMATRIX world, view, projection;
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&view);
    D3DXMatrixOrthoOffCenterRH(&projection, -4, 4, -3, 3, -10, 10);
    for (int frame = 0; frame < kFrames; ++frame) {
      if (frame == kSwitchFrame) instance_->SetMotionPointer(thing->GetMotionPointer(1), kBlendSeconds, 0, 1);
      instance_->Update(120);
      instance_->Deform(&world);

      ASSERT_TRUE(CScreen::Begin());
      state.SetTransform(D3DTS_VIEW, &view);
      state.SetTransform(D3DTS_PROJECTION, &projection);
      state.SetRenderState(D3DRS_ZENABLE, FALSE);
      state.SetRenderState(D3DRS_LIGHTING, FALSE);
      state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      CScreen::SetClearColor(0, 0, 0, 1);
      CScreen::Clear();
      state.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      instance_->RenderWithOneTexture();
      state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      instance_->BlendRenderWithOneTexture();
      state.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      CScreen::End();
      CScreen::Show(hwnd_);
      if (std::find(chosen.begin(), chosen.end(), frame) != chosen.end()) frames[frame] = ReadBack();
      instance_->UpdateLocalTime(kFrameSeconds);
    }
  });
  ASSERT_EQ(frames.size(), chosen.size());

  for (int frame : chosen) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame << ", walk share " << WalkShare(frame));
    const std::vector<uint8_t>& pixels = frames[frame];
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight * 4));
    const Pose pose = PoseAt(frame);
    // "left" spans y from root to root + 1, "right" from arm to arm + 1; x = -2.75 and 2.5 lie
    // outside the glass.
    ExpectColour(pixels, -2.75f, pose.root + 0.5f, kOpaqueRed, "left");
    ExpectColour(pixels, 2.5f, pose.arm + 0.5f, kOpaqueGreen, "right");
    ExpectColour(pixels, 0.0f, pose.GlassOffset(0), kGlassOverBlack, "glass");
    // Where the glass lies over "left": the middle of the two spans at x = -1.25.
    const float low = std::max(pose.root, pose.GlassOffset(-1.25f) - 0.5f);
    const float high = std::min(pose.root + 1, pose.GlassOffset(-1.25f) + 0.5f);
    ASSERT_GT(high - low, 0.3f);
    ExpectColour(pixels, -1.25f, (low + high) / 2, kGlassOverRed, "glass over left");
    ExpectColour(pixels, 0.0f, 2.5f, kBlack, "above everything");
    ExpectColour(pixels, -3.5f, -2.5f, kBlack, "below everything");
  }
  // "left" has left its place at rest.
  ExpectColour(frames[4], -2.75f, 0.9f, kOpaqueRed, "left at rest");
  ExpectColour(frames[20], -2.75f, 0.9f, kBlack, "where left was");
  ExpectColour(frames[20], 2.5f, 1.4f, kOpaqueGreen, "right, up by 0.5");
}

}  // namespace
}  // namespace nerim::test::models
