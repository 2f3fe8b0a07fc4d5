// Image, expanded, mark and animated image boxes: loading (and what a failed load leaves), the
// quads they draw and their clip, which script methods they call, the frame stepping of the
// animation, and the Base64 picture the server sends (decoded with a bound, refused past it).
#include <map>

#include "AbstractRenderTargetManager.h"
#include "AniImageBox.h"
#include "ControlScene.h"
#include "ExpandedImageBox.h"
#include "ImageBox.h"
#include "MarkBox.h"
#include "UiRenderTarget.h"

namespace nerim::test {
namespace {

class ImageWindowsTest : public ControlScene {};

// The render targets as a render-target window sees them: targets by index, what it was told.
class RecordingRenderTargets : public IAbstractRenderTargetManager {
 public:
  struct Target {
    int width = 0, height = 0;
    UI::CWindow* owner = nullptr;
    RECT rect{}, box{};
    int renders = 0, resets = 0;
  };
  bool HasRenderTarget(int index) override { return targets.count(index) != 0; }
  bool GetOrCreateRenderTarget(int index, int width, int height) override {
    if (HasRenderTarget(index)) return true;
    if (index <= 0 || width <= 0 || height <= 0) return false;
    targets[index] = Target{width, height};
    return true;
  }
  UI::CWindow* GetRenderTargetOwner(int index) override {
    return HasRenderTarget(index) ? targets[index].owner : nullptr;
  }
  void SetRenderTargetOwner(int index, UI::CWindow* window) override { targets[index].owner = window; }
  void SetRenderTargetRect(int index, const RECT& rect) override { targets[index].rect = rect; }
  void SetRenderTargetBox(int index, const RECT& box) override { targets[index].box = box; }
  void RenderRenderTargetTexture(int index) override { ++targets[index].renders; }
  void ResetRenderTargetModel(int index) override { ++targets[index].resets; }
  std::map<int, Target> targets;
};

TEST_F(ImageWindowsTest, ImageBoxTakesTheImagesSizeAndDrawsItClipped) {
  Run("I = Ticking('I', pos=(10, 20), kind='ImageBox')\n");
  auto* box = As<UI::CImageBox>("I");
  EXPECT_EQ(box->GetWidth(), 0);
  ASSERT_TRUE(box->LoadImageA("d:/tolv work/ui/test/tall.png"));
  EXPECT_EQ(box->GetWidth(), 30);
  EXPECT_EQ(W("I")->GetWidth(), 30);
  EXPECT_EQ(W("I")->GetRect().bottom, 70);
  EXPECT_EQ(Describe(RenderWindow(W("I"))), (Lines{"image(10,20,40,70 #FFFFFFFF)"}));

  // A clipping mask window cuts it to the window's rectangle as it is at each update.
  Run("M = Win('M', pos=(0, 0), size=(25, 40))\n");
  W("I")->SetClippingMaskWindow(W("M"));
  W("I")->Update();
  EXPECT_EQ(Describe(RenderWindow(W("I"))), (Lines{"image(10,20,25,40 #FFFFFFFF)"}));
  W("M")->SetSize(30, 30);
  W("I")->Update();
  EXPECT_EQ(Describe(RenderWindow(W("I"))), (Lines{"image(10,20,30,30 #FFFFFFFF)"}));
  box->SetDiffuseColor(1, 0, 0, 1);
  EXPECT_EQ(RenderWindow(W("I"))[0].Colour(), 0xFFFF0000u);
  // Never the script's "OnUpdate" or "OnRender".
  EXPECT_EQ(Log(), (Lines{"I after-render", "I after-render", "I after-render", "I after-render"}));
}

TEST_F(ImageWindowsTest, FailedLoadsLeaveNoPicture) {
  Run("I = Win('I', pos=(5, 5), kind='ImageBox')\n");
  auto* box = As<UI::CImageBox>("I");
  ASSERT_TRUE(box->LoadImageA("d:/tolv work/ui/test/icon.png"));
  // No path: refused before anything changes.
  EXPECT_FALSE(box->LoadImageA(""));
  EXPECT_EQ(box->GetWidth(), 32);
  for (const char* path : {"d:/tolv work/ui/test/missing.png", "d:/tolv work/ui/test/broken.png",
                           "d:/tolv work/ui/test/empty.sub", "d:/tolv work/ui/test/font.fnt"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(box->LoadImageA(path));
    EXPECT_EQ(box->GetWidth(), 0);
    EXPECT_TRUE(RenderWindow(W("I")).empty());
  }
  // The window keeps the size of the last image that loaded.
  EXPECT_EQ(W("I")->GetWidth(), 32);
}

TEST_F(ImageWindowsTest, ExpandedImageBoxScalesCropsAndCallsOnUpdate) {
  Run("E = Ticking('E', pos=(100, 100), kind='ExpandedImageBox')\n");
  auto* box = As<UI::CExpandedImageBox>("E");
  EXPECT_TRUE(W("E")->IsType(UI::CExpandedImageBox::Type()));
  EXPECT_FALSE(W("E")->IsType(UI::CWindow::Type()));
  // Setters without an image change nothing.
  box->SetScale(2, 2);
  EXPECT_EQ(W("E")->GetWidth(), 0);
  ASSERT_TRUE(box->LoadImageA("d:/tolv work/ui/test/up.png"));  // 40 x 20
  box->SetScale(1.5f, 0.5f);
  EXPECT_EQ(W("E")->GetWidth(), 60);
  EXPECT_EQ(W("E")->GetHeight(), 10);
  EXPECT_EQ(W("E")->GetRect().left, 100);
  EXPECT_EQ(Describe(RenderWindow(W("E"))), (Lines{"image(100,100,160,110 #FFFFFFFF)"}));

  // The rendering rectangle: fractions go to the image, the window's own stays.
  box->SetScale(1, 1);
  W("E")->SetSize(40, 20);
  W("E")->SetRenderingRect(0.0f, 0.0f, -0.5f, 0.0f);
  EXPECT_EQ(W("E")->GetRenderingRect().right, 0);
  EXPECT_EQ(Describe(RenderWindow(W("E"))), (Lines{"image(100,100,120,120 #FFFFFFFF)"}));
  W("E")->iSetRenderingRect(0, 0, 10, 0);
  EXPECT_EQ(W("E")->GetRenderingWidth(), 50);
  EXPECT_EQ(Describe(RenderWindow(W("E"))), (Lines{"image(100,100,150,120 #FFFFFFFF)"}));
  // Not clamped as the base is.
  W("E")->iSetRenderingRect(-30, 0, -30, 0);
  EXPECT_EQ(W("E")->GetRenderingWidth(), -20);

  // The clipping mask is ignored; the script's "OnUpdate" is called.
  Log();
  Run("M = Win('M', size=(5, 5))\n");
  W("E")->iSetRenderingRect(0, 0, 0, 0);
  W("E")->SetClippingMaskWindow(W("M"));
  W("E")->Update();
  EXPECT_EQ(Describe(RenderWindow(W("E"))), (Lines{"image(100,100,140,120 #FFFFFFFF)"}));
  EXPECT_EQ(Log(), (Lines{"E update", "E after-render"}));
}

TEST_F(ImageWindowsTest, Base64IsDecodedUpToTheFirstPadSkippingForeignCharacters) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {"bmVyaW0=", "nerim"}, {"bmVy\naW0\r\n", "nerim"}, {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"},
      {"YW*Jj", "abc"},      {"YQ==YWJj", "a"},          {"Y", ""},     {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> out{1, 2, 3};
    ASSERT_TRUE(UI::CExpandedImageBox::DecodeBase64(c.text, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
  }
  // Sized from the text before any byte is written: at the bound it decodes, past it nothing.
  const size_t limit = UI::CExpandedImageBox::kMaxBase64ImageBytes;
  std::string text(limit / 3 * 4, 'A');
  std::vector<uint8_t> out;
  ASSERT_TRUE(UI::CExpandedImageBox::DecodeBase64(text.c_str(), &out));
  EXPECT_EQ(out.size(), limit / 3 * 3);
  text += "AAAAAAAA";
  EXPECT_FALSE(UI::CExpandedImageBox::DecodeBase64(text.c_str(), &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(UI::CExpandedImageBox::DecodeBase64(nullptr, &out));
}

TEST_F(ImageWindowsTest, CaptchaPictureFromBase64) {
  Run("C = Win('C', pos=(50, 60), kind='ExpandedImageBox')\n");
  auto* box = As<UI::CExpandedImageBox>("C");
  const std::string captcha = Base64Text(WritePng(SolidImage(48, 16, DistinctColour(3))));
  // Line breaks inside the text as a server sends it.
  std::string wrapped;
  for (size_t i = 0; i < captcha.size(); i += 40) wrapped += captcha.substr(i, 40) + "\n";
  ASSERT_TRUE(box->LoadImageFromBase64(wrapped.c_str()));
  EXPECT_EQ(W("C")->GetWidth(), 48);
  EXPECT_EQ(W("C")->GetHeight(), 16);
  EXPECT_EQ(Describe(RenderWindow(W("C"))), (Lines{"image(50,60,98,76 #FFFFFFFF)"}));

  // Refused: no text, nothing to decode, bytes that are no picture, too much text. The old
  // picture is gone each time.
  std::string huge(UI::CExpandedImageBox::kMaxBase64ImageBytes / 3 * 4 + 8, 'A');
  for (const char* text :
       {static_cast<const char*>(nullptr), "", "====", "bm90IGEgcGljdHVyZQ==", huge.c_str()}) {
    SCOPED_TRACE(text ? std::string(text).substr(0, 20) : "null");
    ASSERT_TRUE(box->LoadImageFromBase64(wrapped.c_str()));
    EXPECT_FALSE(box->LoadImageFromBase64(text));
    if (text) {
      EXPECT_TRUE(RenderWindow(W("C")).empty());
    }
  }
  // The picture is freed with its last holder (the leak checker watches this under ASan).
  ASSERT_TRUE(box->LoadImageFromBase64(captcha.c_str()));
  box->OnDestroyInstance();
  EXPECT_EQ(box->GetWidth(), 0);
}

TEST_F(ImageWindowsTest, CaptchaJpegWithOverlongHuffmanTableIsRefused) {
  Run("C = Win('C', pos=(50, 60), kind='ExpandedImageBox')\n");
  auto* box = As<UI::CExpandedImageBox>("C");
  std::vector<uint8_t> picture = WriteJpeg(SolidImage(16, 8, DistinctColour(4)), 80);
  ASSERT_TRUE(box->LoadImageFromBase64(Base64Text(picture).c_str()));
  EXPECT_EQ(W("C")->GetWidth(), 16);
  // The first table's counts raised to 17 codes each: 272.
  size_t at = 2;
  while (at + 1 < picture.size() && !(picture[at] == 0xFF && picture[at + 1] == 0xC4)) ++at;
  ASSERT_LT(at + 21, picture.size());
  for (size_t k = 0; k < 16; ++k) picture[at + 5 + k] = 17;
  EXPECT_FALSE(box->LoadImageFromBase64(Base64Text(picture).c_str()));
  EXPECT_TRUE(RenderWindow(W("C")).empty());
}

TEST_F(ImageWindowsTest, MarkBoxShowsOneMarkAndNeverAsksTheScript) {
  Run("K = Ticking('K', pos=(7, 8), kind='MarkBox')\n");
  auto* mark = As<UI::CMarkBox>("K");
  mark->SetIndex(3);  // no instance yet: nothing happens
  EXPECT_TRUE(mark->LoadImageA("d:/tolv work/ui/test/mark.png"));
  EXPECT_EQ(W("K")->GetWidth(), 16);
  EXPECT_EQ(W("K")->GetHeight(), 12);
  mark->SetIndex(5);  // the second row's second mark of a sheet four marks wide
  const std::vector<Drawn> draws = RenderWindow(W("K"));
  ASSERT_EQ(draws.size(), 1u);
  // Mark quads sit half a pixel up and left, as the mark instance draws them.
  EXPECT_EQ(Describe(draws[0]), "image(6.5,7.5,22.5,19.5 #FFFFFFFF)");
  EXPECT_FLOAT_EQ(draws[0].vertices[0].u, 16.0f / 64.0f);
  EXPECT_FLOAT_EQ(draws[0].vertices[0].v, 12.0f / 24.0f);
  W("K")->Update();
  EXPECT_EQ(Log(), (Lines{"K after-render"}));
  // A sheet that does not load: true, and the box is 0 x 0.
  EXPECT_TRUE(mark->LoadImageA("d:/tolv work/ui/test/missing.png"));
  EXPECT_EQ(W("K")->GetWidth(), 0);
}

TEST_F(ImageWindowsTest, AnimationStepsEveryDelayUpdatesAndWraps) {
  Run("A = Ticking('A', pos=(10, 10), kind='AniImageBox', logs=('end-frame',))\n");
  auto* box = As<UI::CAniImageBox>("A");
  EXPECT_TRUE(W("A")->IsType(UI::CAniImageBox::Type()));
  EXPECT_EQ(box->GetDelay(), 4);
  for (int i = 0; i < 3; ++i) {
    char path[80];
    std::snprintf(path, sizeof path, "d:/tolv work/ui/public/slotfinishcooltimeeffect/%02d.sub", i);
    box->AppendImage(path);
  }
  ASSERT_EQ(box->GetFrameCount(), 3u);
  EXPECT_LT(box->GetCurrentFrame(), 3);
  // A missing picture or another kind of file appends nothing and keeps the frame.
  const uint8_t frame = box->GetCurrentFrame();
  box->AppendImage("d:/tolv work/ui/test/missing.png");
  box->AppendImage("d:/tolv work/ui/test/font.fnt");
  EXPECT_EQ(box->GetFrameCount(), 3u);
  EXPECT_EQ(box->GetCurrentFrame(), frame);

  box->SetDelay(0x102);  // the low byte: 2
  box->ResetFrame();
  std::vector<int> frames;
  for (int i = 0; i < 12; ++i) {
    W("A")->Update();
    frames.push_back(box->GetCurrentFrame());
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0}));
  EXPECT_EQ(Log(), (Lines{"A end-frame", "A end-frame"}));

  // The current frame is drawn, at the box's place, with the box's colour and mode.
  box->SetDiffuseColor(D3DXCOLOR(0, 1, 0, 1));
  W("A")->SetPosition(20, 30);
  const std::vector<Drawn> draws = RenderWindow(W("A"));
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Describe(draws[0]), "image(20,30,52,62 #FF00FF00)");
  EXPECT_FLOAT_EQ(draws[0].vertices[0].u, 0.0f);
}

TEST_F(ImageWindowsTest, RenderTargetWindowBindsPlacesDrawsAndResetsItsTarget) {
  Run("P = Win('P', pos=(100, 50), size=(60, 40))\n"
      "T = Ticking('T', parent=P, pos=(-5, 4), size=(64, 32), kind='RenderTarget')\n");
  auto* window = As<UI::CUiRenderTarget>("T");
  EXPECT_FALSE(window->SetRenderTarget(5)) << "no render targets at all";
  EXPECT_EQ(window->GetRenderTargetIndex(), -1);

  RecordingRenderTargets targets;
  EXPECT_FALSE(window->SetRenderTarget(0));
  EXPECT_EQ(window->GetRenderTargetIndex(), -1);
  ASSERT_TRUE(window->SetRenderTarget(5));
  ASSERT_EQ(targets.targets.count(5), 1u);
  EXPECT_EQ(targets.targets[5].width, 64) << "made at the window's own size";
  EXPECT_EQ(targets.targets[5].height, 32);
  EXPECT_EQ(targets.targets[5].owner, window);

  // Drawn where the window is, with the parent's cut handed over as the box; no script "OnRender".
  W("T")->SetInsideRender(TRUE);
  EXPECT_EQ(targets.targets[5].box.left, 5);
  W("T")->Update();
  RenderWindow(W("T"));
  const RECT& rect = targets.targets[5].rect;
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
            (std::vector<LONG>{95, 54, 159, 86}));
  EXPECT_EQ(targets.targets[5].renders, 1);
  EXPECT_EQ(Log(), (Lines{"T update", "T after-render"}));

  // A target that went: nothing drawn, nothing asked of it.
  targets.targets.erase(5);
  RenderWindow(W("T"));
  EXPECT_EQ(targets.targets.count(5), 0u);
}

TEST_F(ImageWindowsTest, ARenderTargetWindowResetsThePreviewOnlyWhileItOwnsIt) {
  RecordingRenderTargets targets;
  {
    UI::CUiRenderTarget first(nullptr), second(nullptr);
    first.SetSize(10, 10);
    second.SetSize(10, 10);
    ASSERT_TRUE(first.SetRenderTarget(2));
    ASSERT_TRUE(second.SetRenderTarget(2));
    EXPECT_EQ(targets.targets[2].owner, &second);
  }
  // The second went first (reverse order): it owned the target and reset it; the first did not.
  EXPECT_EQ(targets.targets[2].resets, 1);
  EXPECT_EQ(targets.targets[2].owner, nullptr);
}

}  // namespace
}  // namespace nerim::test
