// The session's tags read back from headless Mesa: the fake game server announces the cast, the five
// passes run each frame over a cleared screen, and the picture holds tag pixels around each shown
// character's tag anchor; while the quest scenes' input block holds nothing is drawn, and once more
// than 30 s have passed since it began the tags are back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "GraphicsFixture.h"
#include "HudSession.h"
#include "Screen.h"
#include "StateManager.h"
#include "TextTailWorld.h"
#include "Timer.h"

namespace nerim::test::hud {

class TextTailGLSessionTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kScreenWidth, kScreenHeight), CGraphicDevice::CREATE_OK);
    bool entered = false;
    Game([&] {
      session_ = std::make_unique<HudSession>(false, kScreenWidth, kScreenHeight);
      if (!session_->EnterGame()) return;
      net::Bytes records;
      for (const net::ActorRecord& actor : HudSession::Cast())
        records = net::packet::Joined({records, net::packet::Announce(actor)});
      entered = session_->Deliver(records);
    });
    ASSERT_TRUE(entered);
  }
  void TearDown() override {
    Game([this] { session_.reset(); });
    GraphicsDeviceTest::TearDown();
  }

  // A frame of the application's, then the passes (projected under the camera, drawn in the
  // interface's state over a black screen), read back (game thread).
  std::vector<uint8_t> Frame(uint32_t ms = 0) {
    session_->Frame(ms);
    session_->Look();
    CPythonTextTail& tails = session_->tails();
    EXPECT_TRUE(CScreen::Begin());
    tails.UpdateAllTextTail();
    tails.ShowAllTextTail();
    tails.UpdateShowingTextTail();
    tails.ArrangeTextTail();
    CStateManager& state = CStateManager::Instance();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    state.SetTransform(D3DTS_VIEW, &identity);
    state.SetTransform(D3DTS_WORLD, &identity);
    CGraphicBase::SetOrtho2D(float(kScreenWidth), float(kScreenHeight), 400.0f);
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    CScreen::SetBlendOperation();
    CScreen::SetClearColor(0, 0, 0, 1);
    CScreen::Clear();
    tails.Render();
    CScreen::End();
    CScreen::Show(hwnd_);
    return ReadBack();
  }

  // Pixels brighter than the cleared black in the rectangle (clipped to the screen).
  int Lit(const std::vector<uint8_t>& picture, int left, int top, int right, int bottom) const {
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, kScreenHeight); ++y)
      for (int x = std::max(left, 0); x < std::min(right, kScreenWidth); ++x) {
        const Bgra p = At(picture, x, y);
        if (p.r + p.g + p.b > 96) ++count;
      }
    return count;
  }
  int Lit(const std::vector<uint8_t>& picture) const { return Lit(picture, 0, 0, kScreenWidth, kScreenHeight); }

  // The lit pixels of the character's name line: around its tag's anchor (game thread).
  int NameLit(const std::vector<uint8_t>& picture, DWORD vid) const {
    const CPythonTextTail::TTextTailMap& tags = session_->tails().GetCharacterTails();
    const auto found = tags.find(vid);
    if (found == tags.end()) return -1;
    const int x = static_cast<int>(found->second->x), y = static_cast<int>(found->second->y);
    return Lit(picture, x - 60, y - 24, x + 60, y + 24);
  }

  std::unique_ptr<HudSession> session_;
};

TEST_F(TextTailGLSessionTest, TagsAboveTheCharactersNoneWhileTheInputBlockHoldsAndBackAfterIt) {
  const DWORD kDrawn[] = {kMainVID, kAylin, kElif, kWolves[0], kStone, kKeeper, kPet};
  Game([&] {
    std::vector<uint8_t> picture;
    for (int i = 0; i < 5; ++i) picture = Frame();
    for (DWORD vid : kDrawn) EXPECT_GT(NameLit(picture, vid), 20) << "the tag of " << vid;
    // Nothing lit far below the tags (the characters' feet are not drawn: only the tags are).
    EXPECT_EQ(Lit(picture, 0, kScreenHeight - 40, kScreenWidth, kScreenHeight), 0);

    // The quest scenes' input block: nothing at all, until more than 30 s have passed.
    session_->windows().SetInputBlock(true, ELTimer_GetMSec());
    picture = Frame();
    EXPECT_EQ(Lit(picture), 0) << "tags drawn under the input block";
    picture = Frame(29000);
    EXPECT_EQ(Lit(picture), 0) << "the block ended early";
    picture = Frame(1100);
    for (DWORD vid : kDrawn) EXPECT_GT(NameLit(picture, vid), 20) << "the tag of " << vid << " after the block";
  });
}

}  // namespace nerim::test::hud
