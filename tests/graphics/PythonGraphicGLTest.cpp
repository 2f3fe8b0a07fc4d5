// The script graphics object on the real Direct3D emulation (headless Mesa): cool-time shades
// and button frames drawn in the interface state and read back, and a screenshot, which this
// device cannot read back and so reports as failed.
#include "FakeGraphics.h"
#include "GraphicsFixture.h"
#include "PythonGraphic.h"

namespace nerim::test {
namespace {

// The box and button coordinates and the probed pixels are written for this size: the right-hand
// button ends at x = 62, y = 44, just inside 64 x 48.
constexpr int kPythonGraphicGLWidth = 64;
constexpr int kPythonGraphicGLHeight = 48;

class PythonGraphicGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kPythonGraphicGLWidth, kPythonGraphicGLHeight), CGraphicDevice::CREATE_OK);
    Game([this] { graphic_ = std::make_unique<CPythonGraphic>(); });
  }
  void TearDown() override {
    // The object goes before the base class tears the device down, the reverse of the order in
    // SetUp.
    Game([this] { graphic_.reset(); });
    GraphicsDeviceTest::TearDown();
  }

  void ExpectGrey(const std::vector<uint8_t>& pixels, int x, int y, int level, const char* what) {
    SCOPED_TRACE(::testing::Message() << what << " at " << x << "," << y);
    const Bgra p = At(pixels, x, y);
    // The tolerance of 3 absorbs rounding: a clear to 0.5 is 127.5 of 255, which may be stored as
    // 127 or 128.
    EXPECT_NEAR(p.r, level, 3);
    EXPECT_NEAR(p.g, level, 3);
    EXPECT_NEAR(p.b, level, 3);
  }

  std::unique_ptr<CPythonGraphic> graphic_;
};

TEST_F(PythonGraphicGLTest, ShadesAndButtonFramesOnTheInterface) {
  std::vector<uint8_t> pixels;
  Game([&] {
    // A failed ASSERT leaves just this lambda. The pixels then stay empty, and the size check
    // below ends the test.
    ASSERT_TRUE(CScreen::Begin());
    graphic_->SetInterfaceRenderState();
    CScreen::SetClearColor(0.5f, 0.5f, 0.5f, 1);
    CScreen::Clear();
    graphic_->RenderCoolTimeBox(12, 12, 8, 0.0f);
    graphic_->RenderCoolTimeBox(36, 12, 8, 0.25f);
    graphic_->RenderCoolTimeBox(12, 36, 8, 0.5f);
    graphic_->RenderCoolTimeBox(56, 12, 6, 1.0f);
    // Red goes into the outline under the frame's edges. A trace of it at a probed pixel would
    // make the channels differ and fail ExpectGrey.
    CScreen::SetDiffuseColor(0xFFFF0000u);
    graphic_->RenderUpButton(28, 26, 44, 44);
    graphic_->RenderDownButton(48, 26, 62, 44);
    CScreen::End();
    CScreen::Show(hwnd_);
    pixels = ReadBack();
  });
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kPythonGraphicGLWidth * kPythonGraphicGLHeight * 4));
  // The shade is black at alpha 0x80, so 127.5 x (1 - 128/255) leaves about 63.5.
  constexpr int kGrey = 127, kShaded = 63, kWhite = 255, kBlack = 0;

  // The probes lie 4 pixels from a box's centre on both axes, one to a quadrant and well clear of
  // the box's edges.
  ExpectGrey(pixels, 8, 8, kShaded, "whole shade");
  ExpectGrey(pixels, 16, 16, kShaded, "whole shade");
  ExpectGrey(pixels, 40, 8, kGrey, "a quarter gone: the top right is clear");
  ExpectGrey(pixels, 32, 8, kShaded, "a quarter gone");
  ExpectGrey(pixels, 32, 16, kShaded, "a quarter gone");
  ExpectGrey(pixels, 40, 16, kShaded, "a quarter gone");
  ExpectGrey(pixels, 8, 32, kShaded, "half gone: the left half stays");
  ExpectGrey(pixels, 8, 40, kShaded, "half gone");
  ExpectGrey(pixels, 16, 32, kGrey, "half gone: the right half is clear");
  ExpectGrey(pixels, 16, 40, kGrey, "half gone");
  ExpectGrey(pixels, 56, 12, kGrey, "a finished cool-down draws nothing");

  // Each edge is probed at its middle, as in 36 = (28 + 44) / 2, because corners are shared by two
  // edges that may differ in colour.
  ExpectGrey(pixels, 36, 26, kWhite, "up: top");
  ExpectGrey(pixels, 28, 35, kWhite, "up: left");
  ExpectGrey(pixels, 36, 44, kBlack, "up: bottom");
  ExpectGrey(pixels, 44, 35, kBlack, "up: right");
  ExpectGrey(pixels, 36, 35, kGrey, "up: inside");
  ExpectGrey(pixels, 55, 26, kBlack, "down: top");
  ExpectGrey(pixels, 48, 35, kBlack, "down: left");
  ExpectGrey(pixels, 55, 44, kWhite, "down: bottom");
  ExpectGrey(pixels, 62, 35, kWhite, "down: right");
}

TEST_F(PythonGraphicGLTest, AScreenshotFailsWhereTheDeviceCannotReadBack) {
  // Starting from true, a false afterwards can have come from the call alone.
  bool saved = true;
  graphics::StderrCapture stderrText;
  Game([&] { saved = graphic_->SaveScreenShot("shot.jpg"); });
  EXPECT_FALSE(saved);
  EXPECT_THAT(stderrText.Text(), ::testing::HasSubstr("Failed to get render target data (0x8876086a)"));
  EXPECT_FALSE(dir_.exists("shot.jpg"));
}

}  // namespace
}  // namespace nerim::test
