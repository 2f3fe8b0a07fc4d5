// The render pass on the real Direct3D emulation (headless Mesa), read back: window outlines under
// a parent scaled by 2, and scissor rectangles (clamped at the screen's edge, narrowed by the
// nearest scissoring ancestor only, and scaled with a scaled ancestor). The windows have no
// script handlers, so the pass runs on the d3d game thread without the interpreter; windows that
// fill the screen in red show where a scissor lets drawing through.
#include <gtest/gtest.h>

#include "GraphicImageInstance.h"
#include "GraphicsFixture.h"
#include "PythonGraphic.h"
#include "Screen.h"
#include "StateManager.h"
#include "WindowManager.h"

namespace nerim::test {
namespace {

constexpr int kWindowRenderGLWidth = 128;
constexpr int kWindowRenderGLHeight = 96;

class FillWindow : public UI::CWindow {
 public:
  using UI::CWindow::CWindow;
  void OnRender() override {
    CScreen::SetDiffuseColor(1.0f, 0.0f, 0.0f, 1.0f);
    CScreen::RenderBar2d(0.0f, 0.0f, static_cast<float>(kWindowRenderGLWidth),
                         static_cast<float>(kWindowRenderGLHeight), 0.0f);
  }
};

class WindowRenderGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kWindowRenderGLWidth, kWindowRenderGLHeight), CGraphicDevice::CREATE_OK);
    manager_ = std::make_unique<UI::CWindowManager>();
    manager_->SetScreenSize(kWindowRenderGLWidth, kWindowRenderGLHeight);
  }
  void TearDown() override {
    manager_.reset();
    GraphicsDeviceTest::TearDown();
  }

  template <typename T = UI::CWindow>
  T* Add(UI::CWindow* parent, int64_t x, int64_t y, int64_t width, int64_t height) {
    T* window = manager_->RegisterAs<T>(nullptr, "UI");
    if (parent) manager_->SetParent(window, parent);
    window->SetPosition(x, y);
    window->SetSize(width, height);
    window->Show();
    return window;
  }

  std::vector<uint8_t> RenderFrame() {
    std::vector<uint8_t> pixels;
    Game([&] {
      CPythonGraphic graphic;
      ASSERT_TRUE(CScreen::Begin());
      graphic.SetInterfaceRenderState();
      D3DXMATRIX identity;
      D3DXMatrixIdentity(&identity);
      CStateManager::Instance().SetTransform(D3DTS_VIEW, &identity);
      CScreen::SetDiffuseOperation();
      CScreen::SetClearColor(0, 0, 0, 1);
      CScreen::Clear();
      g_bOutlineBoxEnable = 1;
      manager_->Render();
      g_bOutlineBoxEnable = 0;
      // The pass leaves the states as it found them.
      EXPECT_EQ(CStateManager::Instance().GetRenderState(D3DRS_SCISSORTESTENABLE), DWORD(FALSE));
      D3DXMATRIX world;
      CStateManager::Instance().GetTransform(D3DTS_WORLD, &world);
      EXPECT_EQ(world, identity);
      CScreen::End();
      CScreen::Show(hwnd_);
      pixels = ReadBack();
    });
    return pixels;
  }

  enum Colour { kBlack, kWhite, kRed };
  void Expect(const std::vector<uint8_t>& pixels, int x, int y, Colour colour) {
    SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
    const Bgra p = At(pixels, x, y);
    const int r = colour == kBlack ? 0 : 255, g = colour == kWhite ? 255 : 0, b = g;
    EXPECT_NEAR(p.r, r, 3);
    EXPECT_NEAR(p.g, g, 3);
    EXPECT_NEAR(p.b, b, 3);
  }

  std::unique_ptr<UI::CWindowManager> manager_;
};

TEST_F(WindowRenderGLTest, OutlinesUnderAScaledParent) {
  // Drawn over (10, 10)-(50, 40); its child over (20, 20)-(40, 30).
  UI::CWindow* parent = Add(nullptr, 10, 10, 20, 15);
  parent->SetScale(2.0f);
  Add(parent, 5, 5, 10, 5);
  const std::vector<uint8_t> pixels = RenderFrame();
  ASSERT_EQ(pixels.size(), size_t(kWindowRenderGLWidth * kWindowRenderGLHeight * 4));
  for (const auto& [x, y] :
       {std::pair{10, 35}, {50, 35}, {30, 10}, {30, 40}, {20, 25}, {40, 25}, {30, 20}, {30, 30}}) {
    Expect(pixels, x, y, kWhite);
  }
  // The child's unscaled edges, and the insides, stay dark.
  for (const auto& [x, y] : {std::pair{25, 25}, {30, 25}, {15, 35}, {45, 15}, {60, 35}})
    Expect(pixels, x, y, kBlack);
  EXPECT_EQ(g_fNerimUIS, 1.0f);
  EXPECT_EQ(g_fNerimUIX, 0.0f);
}

TEST_F(WindowRenderGLTest, ScissorRectangles) {
  // Off the left edge: clipped to (0, 70)-(30, 90).
  UI::CWindow* edge = Add(nullptr, -20, 70, 50, 20);
  edge->EnableScissorRect();
  Add<FillWindow>(edge, 0, 0, 0, 0);

  // A scissoring child of a scissoring child: only the nearest ancestor narrows it, so it shows
  // over (80, 15)-(120, 25) although its grandparent clips at x = 90.
  UI::CWindow* outer = Add(nullptr, 70, 10, 20, 40);
  outer->EnableScissorRect();
  UI::CWindow* middle = Add(outer, 0, 0, 50, 40);
  middle->EnableScissorRect();
  UI::CWindow* inner = Add(middle, 10, 5, 40, 10);
  inner->EnableScissorRect();
  Add<FillWindow>(inner, 0, 0, 0, 0);

  // Under a parent scaled by 2 the clip scales too: (42, 57)-(50, 63) is drawn over (44, 59)-(60, 71).
  UI::CWindow* scaled = Add(nullptr, 40, 55, 20, 20);
  scaled->SetScale(2.0f);
  UI::CWindow* clipped = Add(scaled, 2, 2, 8, 6);
  clipped->EnableScissorRect();
  Add<FillWindow>(clipped, 0, 0, 0, 0);

  const std::vector<uint8_t> pixels = RenderFrame();
  ASSERT_EQ(pixels.size(), size_t(kWindowRenderGLWidth * kWindowRenderGLHeight * 4));
  for (const auto& [x, y] : {std::pair{2, 80}, {29, 80}, {15, 71}, {15, 89}}) Expect(pixels, x, y, kRed);
  for (const auto& [x, y] : {std::pair{31, 80}, {15, 68}, {15, 91}}) Expect(pixels, x, y, kBlack);

  for (const auto& [x, y] : {std::pair{85, 20}, {100, 20}, {118, 16}, {118, 24}}) Expect(pixels, x, y, kRed);
  for (const auto& [x, y] : {std::pair{100, 13}, {100, 27}, {122, 20}}) Expect(pixels, x, y, kBlack);

  for (const auto& [x, y] : {std::pair{46, 61}, {58, 69}, {52, 65}}) Expect(pixels, x, y, kRed);
  for (const auto& [x, y] : {std::pair{43, 65}, {62, 65}, {52, 73}}) Expect(pixels, x, y, kBlack);
}

}  // namespace
}  // namespace nerim::test
