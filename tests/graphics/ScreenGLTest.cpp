// The device made the application's way on the real Direct3D emulation (headless Mesa): frames
// of bars, gradients, outlines, lines, a cube and a sphere drawn through the screen, presented
// and read back. Pixel centres lie on whole coordinates, as the device's convention has it.
// Filled shapes are sampled off their top and bottom edges: on the window framebuffer the
// emulation's fill rule takes the bottom edge's row instead of the top edge's (a known fault of
// the emulation, mended elsewhere), so those rows are left out.
#include <cmath>

#include "CameraHelpers.h"
#include "GraphicsFixture.h"
#include "Screen.h"
#include "StateManager.h"

namespace nerim::test {
namespace {

constexpr int kScreenGLWidth = 64;
constexpr int kScreenGLHeight = 48;

class ScreenGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kScreenGLWidth, kScreenGLHeight), CGraphicDevice::CREATE_OK);
  }

  // A pixel grid with y downward, identity view and world, colour from the diffuse only.
  static void Interface(int width, int height) {
    CGraphicBase::SetOrtho2D(static_cast<float>(width), static_cast<float>(height), 1000.0f);
    LookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    CScreen::Identity();
    CScreen::SetColorOperation();
  }

  void ExpectColour(const std::vector<uint8_t>& pixels, int x, int y, int r, int g, int b,
                    int tolerance = 2) {
    SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
    const Bgra p = At(pixels, x, y);
    EXPECT_NEAR(p.r, r, tolerance);
    EXPECT_NEAR(p.g, g, tolerance);
    EXPECT_NEAR(p.b, b, tolerance);
  }
};

TEST_F(ScreenGLTest, TwoDimensionalPrimitives) {
  std::vector<uint8_t> pixels;
  Game([&] {
    ASSERT_FALSE(CScreen::IsLostDevice());
    ASSERT_TRUE(CScreen::Begin());
    Interface(kScreenGLWidth, kScreenGLHeight);
    CScreen::SetClearColor(0, 0, 1, 1);
    CScreen::Clear();

    CScreen::SetDiffuseColor(1, 0, 0, 1);
    CScreen::RenderBar2d(4, 4, 20, 16, 0);
    CScreen::RenderGradationBar2d(24, 4, 56, 20, 0xFF000000u, 0xFFFFFFFFu, 0);
    CScreen::SetDiffuseColor(0xFF00FF00u);
    // Pixel centres lie on whole coordinates, so each edge lights one row or column.
    CScreen::RenderBox2d(4, 24, 19, 39, 0);
    CScreen::SetDiffuseColor(0xFFFFFF00u);
    CScreen::RenderLine2d(24, 30, 56, 30, 0);
    CScreen::RenderLine2d(40, 24, 40, 44, 0);
    CScreen::End();
    CScreen::Show(hwnd_);
    pixels = ReadBack();
  });
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kScreenGLWidth * kScreenGLHeight * 4));
  ExpectColour(pixels, 12, 10, 255, 0, 0);
  ExpectColour(pixels, 5, 5, 255, 0, 0);
  ExpectColour(pixels, 2, 2, 0, 0, 255);
  ExpectColour(pixels, 21, 17, 0, 0, 255);
  // The gradient runs along y, from black at y = 4 to white at y = 20.
  for (int y : {5, 8, 12, 16, 19}) {
    const int grey = static_cast<int>(255.0f * (y - 4.0f) / 16.0f + 0.5f);
    ExpectColour(pixels, 40, y, grey, grey, grey, 4);
  }
  // Outline: all four edges, the inside untouched.
  ExpectColour(pixels, 12, 24, 0, 255, 0);
  ExpectColour(pixels, 12, 39, 0, 255, 0);
  ExpectColour(pixels, 4, 32, 0, 255, 0);
  ExpectColour(pixels, 19, 32, 0, 255, 0);
  ExpectColour(pixels, 12, 32, 0, 0, 255);
  ExpectColour(pixels, 19, 39, 0, 255, 0);  // the corner the bottom edge's extra unit reaches
  // Lines.
  ExpectColour(pixels, 30, 30, 255, 255, 0);
  ExpectColour(pixels, 50, 30, 255, 255, 0);
  ExpectColour(pixels, 40, 27, 255, 255, 0);
  ExpectColour(pixels, 40, 42, 255, 255, 0);
  ExpectColour(pixels, 30, 35, 0, 0, 255);
}

TEST_F(ScreenGLTest, ACubeAndASphereInPerspective) {
  std::vector<uint8_t> pixels;
  Game([&] {
    ASSERT_TRUE(CScreen::Begin());
    CScreen::SetClearColor(0, 0, 0, 1);
    CScreen::Clear();
    CGraphicBase::SetPerspective(60.0f, static_cast<float>(kScreenGLWidth) / kScreenGLHeight, 1.0f, 100.0f);
    const D3DXVECTOR3 eye(0, 0, 10), at(0, 0, 0), up(0, 1, 0);
    LookAt(eye, at, up);
    CScreen::SetColorOperation();

    // A cube on the left, turned 45 degrees about z: a diamond.
    CScreen::SetDiffuseColor(0xFFFFFF00u);
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, D3DX_PI / 4);
    CScreen::RenderCube(-5, -1, -1, -3, 1, 1, turn);
    // A sphere on the right, its colour from the texture factor.
    CStateManager::Instance().SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FFFFu);
    CScreen::RenderSphere(nullptr, 3.5f, 0, 0, 1.5f, D3DFILL_SOLID);
    EXPECT_EQ(CStateManager::Instance().GetRenderState(D3DRS_FILLMODE), static_cast<DWORD>(D3DFILL_SOLID));
    CScreen::End();
    CScreen::Show(hwnd_);
    pixels = ReadBack();
  });
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kScreenGLWidth * kScreenGLHeight * 4));
  // At depth 10 the window is 2 x 10 x tan(30) = 11.5 units high: 4.16 pixels per unit.
  const float perUnit = kScreenGLHeight / (2 * 10 * std::tan(30.0f * 0.017453292f));
  auto column = [&](float x) { return static_cast<int>(kScreenGLWidth / 2 + x * perUnit); };
  ExpectColour(pixels, column(-4), kScreenGLHeight / 2, 255, 255, 0);
  // Turned, the front face (4.6 pixels per unit at depth 9) reaches 6.5 pixels straight up and
  // 4.6 toward a corner of the unturned square: 5.5 pixels up is cube, the old corner is not.
  ExpectColour(pixels, column(-4), 18, 255, 255, 0);
  ExpectColour(pixels, column(-4) - 4, 19, 0, 0, 0);
  ExpectColour(pixels, column(3.5f), kScreenGLHeight / 2, 0, 255, 255);
  ExpectColour(pixels, kScreenGLWidth / 2, kScreenGLHeight / 2, 0, 0, 0);
  ExpectColour(pixels, column(3.5f), 3, 0, 0, 0);
}

// The window procedure's resize: the device is reset to the new size and draws into all of it.
TEST_F(ScreenGLTest, ResizeAndDrawIntoTheNewArea) {
  std::vector<uint8_t> pixels;
  Game([&] {
    ASSERT_TRUE(graphics_->ResizeBackBuffer(96, 64));
    unsigned width = 0, height = 0;
    CGraphicBase::GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, 96u);
    EXPECT_EQ(height, 64u);
    ASSERT_TRUE(CScreen::Begin());
    Interface(96, 64);
    CScreen::SetClearColor(0, 0, 0, 1);
    CScreen::Clear();
    CScreen::SetDiffuseColor(1, 1, 1, 1);
    CScreen::RenderBar2d(70, 50, 90, 60, 0);
    CScreen::End();
    CScreen::Show(hwnd_);
    pixels = ReadBackBuffer(96, 64);
  });
  width_ = 96;
  ASSERT_EQ(pixels.size(), static_cast<size_t>(96 * 64 * 4));
  ExpectColour(pixels, 80, 55, 255, 255, 255);
  ExpectColour(pixels, 60, 55, 0, 0, 0);
}

// Web-browser presentation on the emulation: both resets succeed, and drawing goes on after.
TEST_F(ScreenGLTest, WebBrowserModeKeepsDrawing) {
  std::vector<uint8_t> pixels;
  Game([&] {
    graphics_->EnableWebBrowserMode({16, 12, 48, 36});
    ASSERT_TRUE(g_isBrowserMode);
    EXPECT_EQ(CGraphicBase::ms_d3dPresentParameter.SwapEffect, D3DSWAPEFFECT_COPY);
    ASSERT_TRUE(CScreen::Begin());
    Interface(kScreenGLWidth, kScreenGLHeight);
    CScreen::Clear();
    CScreen::End();
    CScreen::Show(hwnd_);
    graphics_->DisableWebBrowserMode();
    EXPECT_EQ(CGraphicBase::ms_d3dPresentParameter.SwapEffect, D3DSWAPEFFECT_DISCARD);
    ASSERT_TRUE(CScreen::Begin());
    Interface(kScreenGLWidth, kScreenGLHeight);
    CScreen::SetClearColor(0, 0, 0, 1);
    CScreen::Clear();
    CScreen::SetDiffuseColor(0, 1, 0, 1);
    CScreen::RenderBar2d(8, 8, 24, 24, 0);
    CScreen::End();
    CScreen::Show(hwnd_);
    pixels = ReadBack();
  });
  ExpectColour(pixels, 16, 16, 0, 255, 0);
  ExpectColour(pixels, 40, 40, 0, 0, 0);
}

}  // namespace
}  // namespace nerim::test
