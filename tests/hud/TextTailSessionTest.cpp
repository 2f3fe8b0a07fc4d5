// A session through the fake game server on the recording Direct3D fake: the server announces the
// main character, two players with guild, title, level and flag (Elif a phone player), three wolves
// within 80 pixels of each other, a stone, an NPC and a pet; a Python 2.7 script runs the five
// passes every frame on fixed 17/16 ms steps. Every tag is where the projection and the layout put
// it (textTail.GetPosition and the instances), under the default code page and 1256, with its texts
// and colours; the wolves show as one "Wolf (3)" until the server walks them apart; a player's chat
// line lifts its tag above its bubble.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ActorInstance.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicTextInstance.h"
#include "HudSession.h"
#include "NetGamePackets.h"
#include "ScriptWorld.h"
#include "TextTailWorld.h"

namespace nerim::test::hud {

namespace text_tail_session_test {

constexpr const char* kScript = R"(
import textTail

def tags_frame():
    textTail.UpdateAllTextTail()
    textTail.ShowAllTextTail()
    textTail.UpdateShowingTextTail()
    textTail.ArrangeTextTail()
    textTail.Render()
)";

}  // namespace text_tail_session_test

class TextTailSessionTest : public ::testing::Test {
 protected:
  using STextTail = CPythonTextTail::STextTail;

  void SetUp() override {
    session_ = std::make_unique<HudSession>(true, kScreenWidth, kScreenHeight);
    ASSERT_TRUE(session_->EnterGame());
    ASSERT_TRUE(ScriptWorld::Get().Run(text_tail_session_test::kScript));
    net::Bytes records;
    for (const net::ActorRecord& actor : HudSession::Cast())
      records = net::packet::Joined({records, net::packet::Announce(actor)});
    ASSERT_TRUE(session_->Deliver(records));
  }
  void TearDown() override { session_.reset(); }

  // Frames as the game runs them: the application's frame, the camera, the script's passes.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      session_->Frame();
      session_->Look();
      ASSERT_TRUE(ScriptWorld::Get().Run("tags_frame()"));
    }
  }
  const STextTail* Tag(DWORD vid) { return TextTailTest::Find(session_->tails().GetCharacterTails(), vid); }
  CInstanceBase* Character(DWORD vid) { return session_->manager().GetInstancePtr(vid); }
  // textTail.GetPosition as the script sees it.
  std::string ScriptPosition(DWORD vid) {
    return ScriptWorld::Get().Eval("'%.1f %.1f %.1f' % textTail.GetPosition(" + std::to_string(vid) + ")");
  }
  static std::string Position(float x, float y, float z) {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", x, y, z);
    return text;
  }
  // Where the projection puts the character's point the tag's height above its actor.
  D3DXVECTOR2 Anchor(DWORD vid) {
    const D3DXVECTOR3& p = Character(vid)->GetGraphicThingInstanceRef().GetPosition();
    float x = 0.0f, y = 0.0f;
    CScreen::ProjectPosition(p.x, p.y, p.z + Tag(vid)->heightOffset, &x, &y);
    return D3DXVECTOR2(std::floor(x), std::floor(y));
  }

  std::unique_ptr<HudSession> session_;
};

TEST_F(TextTailSessionTest, EveryTagWhereTheLayoutPutsItWithItsTextsAndColours) {
  Frames(10);
  const DWORD kShown[] = {kMainVID, kAylin, kElif, kWolves[0], kStone, kKeeper, kPet};
  for (DWORD vid : kShown) {
    SCOPED_TRACE(vid);
    ASSERT_NE(Character(vid), nullptr);
    const STextTail* tag = Tag(vid);
    ASSERT_NE(tag, nullptr);
    const D3DXVECTOR2 anchor = Anchor(vid);
    EXPECT_EQ(tag->x, anchor.x);
    EXPECT_EQ(tag->y, anchor.y);
    EXPECT_EQ(ScriptPosition(vid), Position(anchor.x, anchor.y, tag->z));
    ExpectTextsWhereTheLayoutPutsThem(*tag, false);
    // The name in the character's colour, opaque.
    const D3DXCOLOR colour = Character(vid)->GetNameColor();
    EXPECT_EQ(tag->nameText->GetColor(), CPythonTextTail::PackColor(D3DXCOLOR(colour.r, colour.g, colour.b, 1.0f)));
  }

  // The players' parts.
  struct Parts {
    DWORD vid;
    const char* name;
    const char* title;
    const char* level;
    bool phone;
  };
  for (const Parts& p : {Parts{kAylin, "Aylin", "Kind", "Lv 30", false}, Parts{kElif, "Elif", "Hero", "Lv 40", true}}) {
    SCOPED_TRACE(p.name);
    const STextTail* tag = Tag(p.vid);
    EXPECT_EQ(TextTailTest::Text(tag->nameText), p.name);
    EXPECT_EQ(TextTailTest::Text(tag->titleText), p.title);
    EXPECT_EQ(TextTailTest::Text(tag->levelText), p.level);
    EXPECT_NE(tag->flagImage, nullptr);
    EXPECT_EQ(tag->phoneImage != nullptr, p.phone);
    const D3DXCOLOR title = CInstanceBase::GetTitleColor(Character(p.vid)->GetNameplateTitleGrade());
    EXPECT_EQ(tag->titleText->GetColor(), CPythonTextTail::PackColor(D3DXCOLOR(title.r, title.g, title.b, 1.0f)));
  }
  EXPECT_EQ(TextTailTest::Text(Tag(kStone)->nameText), "Stone");
  EXPECT_EQ(TextTailTest::Text(Tag(kKeeper)->nameText), "Keeper");

  // The same under code page 1256: titles and levels laid out right to left.
  {
    ScopedCodePage arabic(1256);
    Frames(2);
    for (DWORD vid : {kAylin, kElif}) {
      SCOPED_TRACE(vid);
      ExpectTextsWhereTheLayoutPutsThem(*Tag(vid), true);
      EXPECT_LT(Tag(vid)->levelText->GetPosition().x, Tag(vid)->titleText->GetPosition().x);
    }
  }
}

TEST_F(TextTailSessionTest, TheWolvesShowAsOneTagUntilTheyWalkApart) {
  Frames(5);
  const STextTail* first = Tag(kWolves[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TextTailTest::Text(first->nameText), "Wolf (3)");
  EXPECT_TRUE(Tag(kWolves[1])->mergedAway);
  EXPECT_TRUE(Tag(kWolves[2])->mergedAway);
  for (DWORD vid : {kStone, kMainVID, kAylin, kElif}) {
    EXPECT_FALSE(Tag(vid)->mergedAway) << vid;
    EXPECT_EQ(Tag(vid)->mergeCount, 1) << vid;
  }

  // The server walks two of them away over a second.
  ASSERT_TRUE(session_->Deliver(net::packet::Joined(
      {net::packet::MoveTo(kWolves[1], kSessionX + 320, kSessionY + 700, session_->world().ServerMs(), 1000),
       net::packet::MoveTo(kWolves[2], kSessionX + 900, kSessionY - 10, session_->world().ServerMs(), 1000)})));
  Frames(90);
  for (DWORD vid : kWolves) {
    SCOPED_TRACE(vid);
    EXPECT_EQ(TextTailTest::Text(Tag(vid)->nameText), "Wolf");
    EXPECT_FALSE(Tag(vid)->mergedAway);
  }
}

TEST_F(TextTailSessionTest, APlayersChatLineLiftsItsTagAboveItsBubble) {
  Frames(3);
  ASSERT_TRUE(session_->Deliver(net::packet::Chat(0, kAylin, "Aylin: merhaba")));
  Frames(3);
  const STextTail* bubble = TextTailTest::Find(session_->tails().GetChatTails(), kAylin);
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(TextTailTest::Text(bubble->nameText), "merhaba");
  EXPECT_EQ(Tag(kAylin)->y, bubble->y - 17.0f * CPythonTextTail::GetTailScale());
  EXPECT_EQ(ScriptPosition(kAylin), Position(Tag(kAylin)->x, Tag(kAylin)->y, Tag(kAylin)->z));
  EXPECT_EQ(ScriptWorld::Get().Eval("textTail.IsChat(" + std::to_string(kAylin) + ")"), "1");
  // Five seconds of frames later the line is gone and the tag back on its anchor.
  Frames(310);
  EXPECT_EQ(TextTailTest::Find(session_->tails().GetChatTails(), kAylin), nullptr);
  EXPECT_EQ(Tag(kAylin)->y, Anchor(kAylin).y);
}

}  // namespace nerim::test::hud
