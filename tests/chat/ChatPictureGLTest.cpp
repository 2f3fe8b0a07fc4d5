// The chat drawn for real (headless Mesa, Debian's DejaVu Sans): three flagged lines on a log board,
// left to right and mirrored under code page 1256. Each flag's pixels are its picture's colour at the
// rectangle the layout computed; each line's text puts ink inside its own box and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChatWorld.h"
#include "DefaultFont.h"
#include "GraphicResourceKinds.h"
#include "GraphicsFixture.h"
#include "PythonResource.h"
#include "PythonSystem.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "characters/CharacterDoubles.h"
#include "writers/ChatWriters.h"
#include "writers/HudArtwork.h"

namespace nerim::test::chat {
namespace {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 128;
constexpr int kPictureStep = 28;
constexpr int kPictureBoardY = 112;  // the lines stand at 28, 56 and 84

struct FlaggedLine {
  const char* text;
  const char* country;
  BYTE empire;
};
const FlaggedLine kPictureLines[] = {{"Merhaba", "tr", 1}, {"Hallo", "de", 2}, {"Ciao", "it", 3}};

class ChatPictureGLTest : public GraphicsDeviceTest {
 protected:
  void TearDown() override {
    Game([this] {
      if (chat_) chat_->Destroy();
      chat_.reset();
      DefaultFont_Cleanup();
      system_.reset();
      if (resources_) resources_->Destroy();
      resources_.reset();
      CResource::SetDeleteImmediately(false);
      timer_.reset();
      ZibarGdi_SetFontDirectory(nullptr);
    });
    GraphicsDeviceTest::TearDown();
  }

  // Game thread: the chat over the real device, with a log board at x holding the three lines.
  void OpenChat(int x) {
    timer_ = std::make_unique<CTimer>();
    ZibarGdi_SetFontDirectory(FontDirectory().c_str());
    RegisterGraphicResourceKinds();
    resources_ = std::make_unique<CPythonResource>();
    system_ = std::make_unique<CPythonSystem>();
    system_->SetShowCountryFlag(true);
    system_->SetShowEmpireFlag(true);
    DefaultFont_Startup();
    DefaultFont_SetName(kDefaultFontName);
    chat_ = std::make_unique<CPythonChat>();
    chat_->CreateChatSet(0);
    chat_->SetPosition(0, x, kPictureBoardY);
    chat_->SetStep(0, kPictureStep);
    chat_->SetBoardState(0, CPythonChat::BOARD_STATE_LOG);
    for (const FlaggedLine& line : kPictureLines) chat_->AppendChat(0, line.text, 0, line.empire, line.country);
    chat_->Update(0);
  }

  // A frame of the interface pass around the board, read back (game thread).
  std::vector<uint8_t> Frame() {
    EXPECT_TRUE(CScreen::Begin());
    CGraphicBase::SetOrtho2D(float(width_), float(height_), 1000.0f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    CStateManager& state = CStateManager::Instance();
    state.SetTransform(D3DTS_VIEW, &identity);
    CScreen::Identity();
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CScreen::SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    CScreen::Clear();
    chat_->Render(0);
    CScreen::End();
    CScreen::Show(hwnd_);
    return ReadBack();
  }

  // The white text's ink: light and grey (no flag colour is).
  static bool Ink(const Bgra& p) {
    const int low = std::min({int(p.r), int(p.g), int(p.b)});
    const int high = std::max({int(p.r), int(p.g), int(p.b)});
    return low > 60 && high - low < 40;
  }
  static bool Near(const Bgra& p, uint32_t argb) {
    return std::abs(p.r - int((argb >> 16) & 0xFF)) < 8 && std::abs(p.g - int((argb >> 8) & 0xFF)) < 8 &&
           std::abs(p.b - int(argb & 0xFF)) < 8;
  }
  int Count(const std::vector<uint8_t>& pixels, float x0, float y0, float x1, float y1,
            const std::function<bool(const Bgra&)>& test) const {
    int n = 0;
    for (int y = std::max(0, int(std::floor(y0))); y < std::min(int(height_), int(std::ceil(y1))); ++y)
      for (int x = std::max(0, int(std::floor(x0))); x < std::min(int(width_), int(std::ceil(x1))); ++x)
        n += test(At(pixels, x, y));
    return n;
  }

  // The checks of one picture: each flag's inner pixels in its colour at the computed rectangle, the
  // ring just outside it free of that colour, and each text's ink inside its line's box only.
  void Check(const std::vector<uint8_t>& pixels, const std::vector<float>& countryLefts,
             const std::vector<float>& empireLefts, bool rightToLeft) {
    int inkInBoxes = 0;
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(kPictureLines[i].text);
      const float top = float(kPictureBoardY - kPictureStep * int(3 - i));
      const uint32_t country = CountryFlagColour(kPictureLines[i].country);
      const uint32_t empire = ChatEmpireColour(kPictureLines[i].empire);
      for (const auto& [flagLeft, flagColour] : {std::pair{countryLefts[i], country}, {empireLefts[i], empire}}) {
        const float left = flagLeft;
        const uint32_t colour = flagColour;
        // Two pixels in from each edge: filtering and rasterisation may soften the edges themselves.
        const int inner = Count(pixels, left + 2, top + 2, left + 17.8f, top + 11.6f,
                                [&](const Bgra& p) { return Near(p, colour); });
        const int area = Count(pixels, left + 2, top + 2, left + 17.8f, top + 11.6f, [](const Bgra&) { return true; });
        EXPECT_EQ(inner, area) << "flag at " << left;
        EXPECT_GE(area, 15 * 9);
        const auto same = [&](const Bgra& p) { return Near(p, colour); };
        EXPECT_EQ(Count(pixels, left - 4, top - 4, left - 2, top + 18, same), 0) << "left of the flag at " << left;
        EXPECT_EQ(Count(pixels, left + 22, top - 4, left + 24, top + 18, same), 0) << "right of the flag at " << left;
        EXPECT_EQ(Count(pixels, left, top - 4, left + 19.8f, top - 2, same), 0) << "above the flag at " << left;
      }
      const CGraphicTextInstance& text = chat_->GetHistory()[i]->Instance;
      int width = 0, height = 0;
      text.GetTextSize(&width, &height);
      const float x = text.GetPosition().x;
      const float boxLeft = rightToLeft ? x - float(width) : x;
      const int ink = Count(pixels, boxLeft - 1, top, boxLeft + float(width) + 2, top + float(height) + 2, Ink);
      EXPECT_GT(ink, 10) << "text at " << x;
      inkInBoxes += ink;
    }
    EXPECT_EQ(Count(pixels, 0, 0, float(width_), float(height_), Ink), inkInBoxes) << "no ink outside the boxes";
  }

  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CPythonSystem> system_;
  characters::ApplicationDouble application_;
  std::unique_ptr<CPythonChat> chat_;
};

TEST_F(ChatPictureGLTest, ThreeFlaggedLinesLeftToRight) {
  ASSERT_EQ(Open(kPictureWidth, kPictureHeight), CGraphicDevice::CREATE_OK);
  std::vector<uint8_t> pixels;
  Game([&] {
    ScopedCodePage codePage(1252);
    OpenChat(10);
    pixels = Frame();
    // Country flag at 10, empire flag at 31, text at 52.
    Check(pixels, {10, 10, 10}, {31, 31, 31}, false);
    for (const CPythonChat::SChatLine* line : chat_->GetHistory()) EXPECT_EQ(line->Instance.GetPosition().x, 52.0f);
  });
}

TEST_F(ChatPictureGLTest, ThreeFlaggedLinesMirroredUnder1256) {
  ASSERT_EQ(Open(kPictureWidth, kPictureHeight), CGraphicDevice::CREATE_OK);
  std::vector<uint8_t> pixels;
  Game([&] {
    ScopedCodePage codePage(1256);
    OpenChat(200);
    pixels = Frame();
    // Country flag at 180.2, empire flag at 158.4, text ending at 158.
    Check(pixels, {180.2f, 180.2f, 180.2f}, {158.4f, 158.4f, 158.4f}, true);
    for (const CPythonChat::SChatLine* line : chat_->GetHistory()) EXPECT_EQ(line->Instance.GetPosition().x, 158.0f);
  });
}

}  // namespace
}  // namespace nerim::test::chat
