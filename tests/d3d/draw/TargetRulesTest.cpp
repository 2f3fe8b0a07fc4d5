// Where drawing lands: a render target stays current across Present, and pixels on a triangle's
// edge follow Direct3D's top-left rule on the window (stored bottom row first) as on render
// targets (stored top row first).
#include <gtest/gtest.h>

#include <vector>

#include "DrawFixture.h"

namespace nerim::test::draw {
namespace {

using TargetRulesTest = DrawTest;

// Present binds the window; the render target that is still current must receive the next clear
// and draw, and the window nothing of them.
TEST_P(TargetRulesTest, PresentLeavesTheRenderTargetCurrent) {
  constexpr int kB = 32, kRt = 16;
  Open(kB, kB, kB, kB);
  std::vector<uint8_t> target, window;
  game_->Run([&] {
    PlainState();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* surface = nullptr;
    RenderToNewTexture(kRt, kRt, &texture, &surface);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    const auto quad = TLQuad(3.5f, 3.5f, 7.5f, 7.5f, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF);
    dev_->SetVertexShader(kFvfTL);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    target = ReadTexture(texture, kRt, kRt);

    RenderToBackBuffer();
    window = ReadBack();
    surface->Release();
    texture->Release();
  });
  for (int y = 0; y < kRt; ++y) {
    for (int x = 0; x < kRt; ++x) {
      const bool square = x >= 4 && x < 8 && y >= 4 && y < 8;
      EXPECT_TRUE(
          Near(PixelAt(target, kRt, x, y), square ? Rgba{0, 0, 255, 255} : Rgba{0, 255, 0, 255}, 0, true))
          << x << "," << y;
    }
  }
  for (int y = 0; y < kB; ++y)
    for (int x = 0; x < kB; ++x)
      EXPECT_TRUE(Near(PixelAt(window, kB, x, y), {0, 0, 0, 255}, 0)) << x << "," << y;
}

// A square whose corners sit on pixel centres (8, 8) and (16, 16) covers pixels 8 to 15 in both
// directions: centres on its top and left edges are inside, on its bottom and right edges outside.
TEST_P(TargetRulesTest, EdgeTiesGoTopLeftOnEveryTarget) {
  constexpr int kS = 32;
  Open(kS, kS, kS, kS);
  struct Case {
    const char* name;
    bool renderTarget;
    bool transformed;
  };
  const Case cases[] = {{"window, pre-transformed", false, false},
                        {"window, transformed", false, true},
                        {"render target, pre-transformed", true, false},
                        {"render target, transformed", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels;
    game_->Run([&] {
      IDirect3DTexture8* texture = nullptr;
      IDirect3DSurface8* surface = nullptr;
      if (c.renderTarget) {
        RenderToNewTexture(kS, kS, &texture, &surface);
      }
      PlainState();
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
      const uint32_t white = 0xFFFFFFFF;
      if (c.transformed) {
        // Identity transforms: screen x = (x + 1) * 16, y = (1 - y) * 16.
        const ColorVertex quad[4] = {
            {-0.5f, 0.5f, 0.5f, white}, {0, 0.5f, 0.5f, white}, {-0.5f, 0, 0.5f, white}, {0, 0, 0.5f, white}};
        dev_->SetVertexShader(kFvfColor);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
      } else {
        const auto quad = TLQuad(8, 8, 16, 16, white, white, white, white);
        dev_->SetVertexShader(kFvfTL);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
      }
      EXPECT_EQ(dev_->flipped, c.renderTarget);
      if (c.renderTarget) {
        pixels = ReadTexture(texture, kS, kS);
        RenderToBackBuffer();
        surface->Release();
        texture->Release();
      } else {
        pixels = ReadBack();
      }
    });
    for (int y = 6; y <= 18; ++y) {
      for (int x = 6; x <= 18; ++x) {
        const bool in = x >= 8 && x < 16 && y >= 8 && y < 16;
        EXPECT_TRUE(Near(PixelAt(pixels, kS, x, y), in ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}, 0))
            << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ring, TargetRulesTest, ::testing::Values(0), ModeName);

}  // namespace
}  // namespace nerim::test::draw
