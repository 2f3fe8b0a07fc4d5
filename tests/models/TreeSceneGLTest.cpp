// Trees drawn by the forest on the Direct3D emulation over headless Mesa and read back: the sample
// tree (branches, fronds, leaf cards) and a leafless one that stands as its billboard, read from an
// archive with their textures, seen from the front through a fixed orthographic camera.
#include "GraphicsFixture.h"
#include "ModelFixture.h"
#include "Screen.h"
#include "SpeedTreeForest.h"
#include "writers/TreeFileWriter.h"

namespace nerim::test::models {
namespace {

namespace spt = nerim::test::spt;

constexpr int kTreeSceneGLWidth = 200;
constexpr int kTreeSceneGLHeight = 100;
// World x from -10 to 10 across the window and z from -1 to 9 up it.
struct TreeSceneGLPixel {
  int x, y;
};
TreeSceneGLPixel TreeSceneGLProject(float x, float z) {
  return {static_cast<int>((x + 10) / 20 * kTreeSceneGLWidth),
          static_cast<int>((9 - z) / 10 * kTreeSceneGLHeight)};
}

struct TreeSceneGLColour {
  int r, g, b;
};

std::vector<uint8_t> SolidDxt(uint32_t argb) {
  return WriteDds(DdsLayout::DXT1, {SolidImage(4, 4, argb)});
}

class TreeSceneGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kTreeSceneGLWidth, kTreeSceneGLHeight), CGraphicDevice::CREATE_OK);
  }
  void TearDown() override {
    Game([this] {
      placed_.clear();
      forest_.reset();
      data_.Close();
    });
    GraphicsDeviceTest::TearDown();
  }

  void Expect(const std::vector<uint8_t>& pixels, float x, float z, TreeSceneGLColour c, const char* what) {
    const TreeSceneGLPixel p = TreeSceneGLProject(x, z);
    SCOPED_TRACE(::testing::Message()
                 << what << " at (" << x << ", " << z << "), pixel " << p.x << "," << p.y);
    const Bgra got = At(pixels, p.x, p.y);
    EXPECT_NEAR(got.r, c.r, 6);
    EXPECT_NEAR(got.g, c.g, 6);
    EXPECT_NEAR(got.b, c.b, 6);
  }

  ModelData data_;
  std::unique_ptr<CSpeedTreeForestDirectX> forest_;
  std::vector<std::shared_ptr<CSpeedTreeWrapper>> placed_;
};

TEST_F(TreeSceneGLTest, BranchesFrondsLeavesAndBillboardsDrawWhereTheyStand) {
  std::vector<uint8_t> pixels;
  Game([&] {
    data_.Open();
    spt::Tree leafless = spt::SampleTree();
    leafless.leaves.reset();
    data_.AddArchive(dir_, {{"trees/a/oak.spt", spt::WriteFile(spt::SampleTree())},
                            {"trees/a/bark.dds", SolidDxt(0xFFFFFFFFu)},
                            {"trees/a/composite.dds", SolidDxt(0xFFFFFFFFu)},
                            {"trees/a/shadow.dds", SolidDxt(0xFFFFFFFFu)},
                            {"trees/b/bare.spt", spt::WriteFile(leafless)},
                            {"trees/b/bark.dds", SolidDxt(0xFFFFFFFFu)},
                            {"trees/b/composite.dds", SolidDxt(0xFF0000FFu)},
                            {"trees/b/shadow.dds", SolidDxt(0xFFFFFFFFu)}});
    forest_ = std::make_unique<CSpeedTreeForestDirectX>();
    ASSERT_TRUE(forest_->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice));
    // The runtime camera looks along +y at the trees' fronts.
    const float eye[3] = {0, -50, 4}, toward[3] = {0, 1, 0};
    CSpeedTreeRT::SetCamera(eye, toward);
    placed_.push_back(forest_->CreateInstance(-4, 0, 0, 1, "trees/a/oak.spt"));
    placed_.push_back(forest_->CreateInstance(5, 0, 0, 2, "trees/b/bare.spt"));
    ASSERT_TRUE(placed_[0] && placed_[1]);

    CStateManager& state = CStateManager::Instance();
    // View: x stays, z becomes up and y goes into the screen.
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    view._22 = 0;
    view._23 = -1;
    view._32 = 1;
    view._33 = 0;
    D3DXMatrixOrthoOffCenterRH(&projection, -10, 10, -1, 9, -100, 100);
    // The camera as the game keeps it: the runtime's camera follows these when a current camera
    // exists, so the cards face this view either way.
    CGraphicBase::ms_matView = view;
    CGraphicBase::ms_matProj = projection;
    ASSERT_TRUE(CScreen::Begin());
    state.SetTransform(D3DTS_VIEW, &view);
    state.SetTransform(D3DTS_PROJECTION, &projection);
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    CScreen::SetClearColor(0, 0, 0, 1);
    CScreen::Clear();
    forest_->Render(CSpeedTreeForestDirectX::RENDER_ALL);
    CScreen::End();
    CScreen::Show(hwnd_);
    pixels = ReadBack();
  });
  ASSERT_EQ(pixels.size(), size_t(kTreeSceneGLWidth * kTreeSceneGLHeight * 4));
  Expect(pixels, -4.0f, 1.5f, {0x80, 0x40, 0x20}, "trunk");
  Expect(pixels, -5.2f, 6.8f, {0x20, 0xA0, 0x20}, "frond");
  Expect(pixels, -3.0f, 4.8f, {0x30, 0xC0, 0x30}, "leaf card");
  Expect(pixels, 5.0f, 4.0f, {0, 0, 0xFF}, "billboard");
  Expect(pixels, 0.0f, 8.5f, {0, 0, 0}, "sky");
  Expect(pixels, -4.0f, -0.5f, {0, 0, 0}, "below the trunk");
}

}  // namespace
}  // namespace nerim::test::models
