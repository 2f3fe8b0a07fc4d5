// The window kinds drawn on the real Direct3D emulation (headless Mesa) and read back: bars and 3D
// bars with their edges, an image box, a scaled expanded image box, a number line's glyphs, a slot
// window's icon with its count, buttons up and disabled, and a hidden bar, each found by the
// distinct colour of its generated picture. One frame, one process; the windows have no script
// handlers, so the pass runs on the d3d game thread.
#include <gtest/gtest.h>

#include "Bar.h"
#include "Bar3D.h"
#include "Button.h"
#include "ControlScene.h"
#include "ExpandedImageBox.h"
#include "GraphicsFixture.h"
#include "ImageBox.h"
#include "NumberLine.h"
#include "SlotWindow.h"

namespace nerim::test {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class ControlsGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    RegisterControlArtwork();
    ASSERT_EQ(Open(kWidth, kHeight), CGraphicDevice::CREATE_OK);
  }

  template <typename T>
  T* Add(UI::CWindowManager& manager, int64_t x, int64_t y, int64_t width = 0, int64_t height = 0) {
    T* window = manager.RegisterAs<T>(nullptr, "UI");
    window->SetPosition(x, y);
    if (width || height) window->SetSize(width, height);
    window->Show();
    return window;
  }

  // The pixel's colour as 0xRRGGBB.
  uint32_t Rgb(const std::vector<uint8_t>& pixels, int x, int y) const {
    const Bgra p = At(pixels, x, y);
    return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b);
  }
};

TEST_F(ControlsGLTest, EachKindDrawsItsPictureWhereItStands) {
  std::vector<uint8_t> pixels;
  Game([&] {
    RegisterGraphicResourceKinds();
    auto resources = std::make_unique<CPythonResource>();
    {
      UI::CWindowManager manager;
      manager.SetScreenSize(kWidth, kHeight);
      Add<UI::CBar>(manager, 0, 0, 20, 20)->SetColor(0xFFFF0000);
      Add<UI::CBar3D>(manager, 30, 0, 20, 20)->SetColor(0xFF0000FF, 0xFFFFFF00, 0xFF00FF00);
      ASSERT_TRUE(Add<UI::CImageBox>(manager, 60, 0)->LoadImageA("d:/tolv work/ui/test/icon.png"));
      auto* expanded = Add<UI::CExpandedImageBox>(manager, 100, 0);
      ASSERT_TRUE(expanded->LoadImageA("d:/tolv work/ui/test/level.png"));  // 10 x 8
      expanded->SetScale(2.0f, 2.0f);
      auto* number = Add<UI::CNumberLine>(manager, 0, 40);
      number->SetNumber("57");
      auto* slots = Add<UI::CSlotWindow>(manager, 100, 40, 40, 40);
      slots->SetSlotStyle(UI::CSlotWindow::SLOT_STYLE_NONE);
      slots->AppendSlot(0, 0, 0, 32, 32);
      CResource* icon =
          resources->GetResourceManager().GetResourcePointer("d:/tolv work/ui/test/icon_tall.png");
      ASSERT_TRUE(icon && icon->IsType(CGraphicImage::Type()));
      slots->SetSlot(0, 1, 1, 1, static_cast<CGraphicImage*>(icon), D3DXCOLOR(1, 1, 1, 1));
      slots->SetSlotCount(0, 3);
      // Buttons show their current picture: up, and the disabled one once disabled.
      ASSERT_TRUE(Add<UI::CButton>(manager, 0, 90)->SetUpVisual("d:/tolv work/ui/test/up.png"));
      auto* disabled = Add<UI::CButton>(manager, 50, 90);
      ASSERT_TRUE(disabled->SetUpVisual("d:/tolv work/ui/test/up.png"));
      ASSERT_TRUE(disabled->SetDisableVisual("d:/tolv work/ui/test/disable.png"));
      disabled->Disable();
      // A hidden window draws nothing.
      Add<UI::CBar>(manager, 140, 90, 20, 20)->Hide();

      CPythonGraphic graphic;
      ASSERT_TRUE(CScreen::Begin());
      graphic.SetInterfaceRenderState();
      CScreen::SetClearColor(0, 0, 0, 1);
      CScreen::Clear();
      manager.Render();
      CScreen::End();
      CScreen::Show(hwnd_);
      pixels = ReadBack();
    }
    resources->Destroy();
    resources.reset();
  });
  ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight * 4));

  const auto rgb = [](uint32_t argb) { return argb & 0xFFFFFF; };
  struct Probe {
    const char* what;
    int x, y;
    uint32_t colour;
  };
  const int five = FindNumberGlyph('5')->width;
  const int three = FindNumberGlyph('3')->width;
  const Probe probes[] = {
      {"bar", 10, 10, 0xFF0000},
      {"3D bar's fill", 40, 10, 0x00FF00},
      {"3D bar's top edge", 40, 0, 0x0000FF},
      {"3D bar's left edge", 30, 10, 0x0000FF},
      {"3D bar's bottom edge", 40, 20, 0xFFFF00},
      {"image box", 76, 16, rgb(DistinctColour(105))},
      {"beside the image box", 94, 16, 0},
      {"scaled image, far corner", 118, 14, rgb(DistinctColour(108))},
      {"beyond the scaled image", 122, 8, 0},
      {"the 5", 2, 44, rgb(FindNumberGlyph('5')->colour)},
      {"the 7", five + 2, 44, rgb(FindNumberGlyph('7')->colour)},
      {"below the digits", 2, 40 + kNumberGlyphHeight + 2, 0},
      {"slot icon", 110, 50, rgb(DistinctColour(106))},
      {"slot count", 100 + 28 - three + 1, 40 + 22 + 4, rgb(FindNumberGlyph('3')->colour)},
      {"button, up", 20, 100, rgb(DistinctColour(100))},
      {"button, disabled", 70, 100, rgb(DistinctColour(103))},
      {"hidden bar", 150, 100, 0},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const uint32_t got = Rgb(pixels, p.x, p.y);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(got >> shift & 0xFF), int(p.colour >> shift & 0xFF), 3) << std::hex << got;
  }
}

}  // namespace
}  // namespace nerim::test
