// A script draws a frame through grp, grpImage and grpText on the real Direct3D emulation (headless
// Mesa) with Debian's fonts, read back: filled, outlined and graded bars, a plain and a scaled
// expanded image, a text instance and a text bar. Then it deletes what it made, and the handles it
// still holds draw nothing and raise.
#include <functional>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "GrpScripts.h"
#include "PythonGraphic.h"
#include "ScriptHandle.h"
#include "TextFixture.h"

namespace nerim::test {
namespace {

constexpr int kGrpModuleGLWidth = 128;
constexpr int kGrpModuleGLHeight = 96;

class GrpModuleGLTest : public GraphicsDeviceTest {
 protected:
  void TearDown() override {
    Game([this] {
      data_.Close();
      CScriptHandleRegistry::Instance().UnregisterKinds(SCRIPT_HANDLE_ANY_IMAGE_INSTANCE |
                                                        SCRIPT_HANDLE_TEXT_INSTANCE);
      graphic_.reset();
    });
    GraphicsDeviceTest::TearDown();
  }

  // One frame around the script, read back (game thread).
  std::vector<uint8_t> Frame(const std::string& script) {
    EXPECT_TRUE(CScreen::Begin());
    CScreen::SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    CScreen::Clear();
    EXPECT_EQ(GrpScripts::Exec(script), "");
    CScreen::End();
    CScreen::Show(hwnd_);
    return ReadBack();
  }

  int Count(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1,
            const std::function<bool(const Bgra&)>& test) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += test(At(pixels, x, y));
    return n;
  }
  static bool Red(const Bgra& p) { return p.r > 200 && p.g < 40 && p.b < 40; }
  static bool Blue(const Bgra& p) { return p.b > 200 && p.r < 40 && p.g < 40; }
  static bool Green(const Bgra& p) { return p.g > 200 && p.r < 40 && p.b < 40; }
  static bool White(const Bgra& p) { return p.r > 120 && p.g > 120 && p.b > 120; }
  static bool Yellow(const Bgra& p) { return p.r > 120 && p.g > 120 && p.b < 60; }
  static bool Lit(const Bgra& p) { return p.r > 30 || p.g > 30 || p.b > 30; }

  FontFiles fonts_;
  ImageData data_;
  std::unique_ptr<CPythonGraphic> graphic_;
};

TEST_F(GrpModuleGLTest, AScriptDrawsPrimitivesImagesTextAndATextBar) {
  ASSERT_EQ(Open(kGrpModuleGLWidth, kGrpModuleGLHeight), CGraphicDevice::CREATE_OK);
  std::vector<uint8_t> pixels, after;
  std::string stale;
  Game([&] {
    ScopedCodePage codePage(1252);
    graphic_ = std::make_unique<CPythonGraphic>();
    data_.Open(dir_, {{"ui/green.png", WritePng(SolidImage(16, 8, 0xFF00FF00u))}});
    GrpScripts::Start();
    pixels = Frame(
        "grp.SetInterfaceRenderState()\n"
        "grp.SetColor(grp.GenerateColor(1.0, 0.0, 0.0, 1.0))\n"
        "grp.RenderBar(4, 4, 20, 10)\n"
        "grp.SetDiffuseColor(0.0, 0.0, 1.0, 1.0)\n"
        "grp.RenderBox(30, 4, 20, 10)\n"
        "grp.RenderGradationBar(60, 4, 20, 20, 0xFFFF0000, 0xFF0000FF)\n"
        "image = grpImage.Generate('ui/green.png')\n"
        "grpImage.SetPosition(image, 4, 30)\n"
        "grpImage.Render(image)\n"
        "big = grpImage.GenerateExpanded('ui/green.png')\n"
        "grpImage.SetScale(big, 2, 2)\n"
        "grpImage.SetPosition(big, 30, 30)\n"
        "grpImage.Render(big)\n"
        "text = grpText.Generate()\n"
        "grpText.SetFontName(text, 'arial:12')\n"
        "grpText.SetFontColor(text, 1.0, 1.0, 1.0)\n"
        "grpText.SetText(text, 'HHHH')\n"
        "grpText.SetPosition(text, 4, 60)\n"
        "grpText.Update(text)\n"
        "grpText.Render(text)\n"
        "textSize = grpText.GetSize(text)\n"
        "bar = grp.CreateTextBar(64, 16)\n"
        "grp.TextBarSetTextColor(bar, 255, 255, 0)\n"
        "grp.TextBarTextOut(bar, 0, 0, 'HHHH')\n"
        "grp.RenderTextBar(bar, 60, 60)\n");
    // Everything goes; the handles the script keeps draw nothing and raise.
    after = Frame(
        "grp.SetInterfaceRenderState()\n"
        "grpImage.Delete(image)\ngrpImage.DeleteExpanded(big)\ngrpText.Destroy(text)\ngrp.DestroyTextBar(bar)"
        "\n"
        "refusals = []\n"
        "for call in (lambda: grpImage.Render(image), lambda: grpImage.Render(big),\n"
        "             lambda: grpText.Render(text), lambda: grp.RenderTextBar(bar, 60, 60)):\n"
        "    try:\n"
        "        call()\n"
        "    except ValueError:\n"
        "        refusals.append(1)\n");
    stale = GrpScripts::Eval("(len(refusals), textSize[1] > 8)");
  });
  ASSERT_EQ(pixels.size(), size_t(kGrpModuleGLWidth * kGrpModuleGLHeight * 4));

  // The red bar covers (4, 4)-(24, 14); the blue outline (30, 4)-(50, 14) is hollow.
  EXPECT_EQ(Count(pixels, 5, 5, 23, 13, Red), 18 * 8);
  EXPECT_EQ(Count(pixels, 0, 0, 4, 20, Lit), 0);
  EXPECT_GT(Count(pixels, 30, 5, 31, 13, Blue), 6);
  EXPECT_EQ(Count(pixels, 32, 6, 48, 12, Lit), 0);
  // The graded bar turns from red at its top to blue at its bottom.
  EXPECT_GT(At(pixels, 70, 5).r, 200);
  EXPECT_GT(At(pixels, 70, 22).b, 200);
  // The plain image, 16 x 8 at (4, 30), and the expanded one scaled to 32 x 16 at (30, 30).
  EXPECT_EQ(Count(pixels, 5, 31, 19, 37, Green), 14 * 6);
  EXPECT_EQ(Count(pixels, 21, 30, 29, 50, Lit), 0);
  EXPECT_EQ(Count(pixels, 31, 31, 61, 45, Green), 30 * 14);
  EXPECT_EQ(Count(pixels, 63, 30, 70, 46, Lit), 0);
  // White glyphs of the text instance, yellow ones of the text bar.
  EXPECT_GT(Count(pixels, 4, 60, 56, 80, White), 30);
  EXPECT_GT(Count(pixels, 60, 60, 124, 76, Yellow), 30);
  EXPECT_EQ(Count(pixels, 60, 60, 124, 76, White), 0);

  EXPECT_EQ(Count(after, 0, 0, kGrpModuleGLWidth, kGrpModuleGLHeight, Lit), 0);
  EXPECT_EQ(stale, "(4, True)");
}

}  // namespace
}  // namespace nerim::test
