// Chat and info bubbles on the game clock: a line lives its time and goes at the first arrange after
// it, a new line renews it and changes its kind; a chat line shows its speaker's tag from afar and
// lifts it above the line, an info line neither; a bubble follows its character by VID, so one whose
// character is gone goes with it, or at the next pass while it fades out, and the clock's wrap does
// not cut a bubble short.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ActorInstance.h"
#include "GraphicTextInstance.h"
#include "TextTailWorld.h"
#include "Timer.h"

namespace nerim::test::hud {

TEST_F(TextTailTest, AChatLineLivesItsTimeAndANewLineRenewsIt) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  Player(10, 200, 0);
  FrameAndPasses();
  const uint32_t start = CTimer::Instance().GetCurrentMillisecond();
  tails().RegisterChatTail(10, "hello");
  ASSERT_NE(Bubble(10), nullptr);
  EXPECT_EQ(Bubble(10)->expireTime, start + 5000);
  EXPECT_TRUE(tails().IsChatTextTail(10));

  world().Advance(5000);
  tails().ArrangeTextTail();
  EXPECT_NE(Bubble(10), nullptr) << "at 5000 ms it still lives";
  world().Advance(1);
  tails().ArrangeTextTail();
  EXPECT_EQ(Bubble(10), nullptr) << "gone at the first arrange after 5000 ms";
  EXPECT_FALSE(tails().IsChatTextTail(10));

  // Renewed before its end, it lives from the new line.
  tails().RegisterChatTail(10, "one");
  world().Advance(3000);
  tails().RegisterChatTail(10, "two");
  world().Advance(4000);
  tails().ArrangeTextTail();
  ASSERT_NE(Bubble(10), nullptr);
  EXPECT_EQ(Text(Bubble(10)->nameText), "two");
  world().Advance(1001);
  tails().ArrangeTextTail();
  EXPECT_EQ(Bubble(10), nullptr);

  // The scripts' living time, in place for the next bubble.
  TextTail_SetLivingTime(100);
  tails().RegisterChatTail(10, "short");
  world().Advance(101);
  tails().ArrangeTextTail();
  EXPECT_EQ(Bubble(10), nullptr);
  TextTail_SetLivingTime(5000);
}

TEST_F(TextTailTest, ALineTurnsAnInfoBubbleIntoAChatBubbleAndBack) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase* rider = Player(10, 200, 0);
  ASSERT_NE(rider, nullptr);
  const float actor = rider->GetGraphicThingInstanceRef().GetHeight();

  tails().RegisterInfoTail(10, "info");
  const STextTail* bubble = Bubble(10);
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->isChat, 0);
  EXPECT_EQ(bubble->color, D3DXCOLOR(1.0f, 0.785f, 0.785f, 1.0f));
  EXPECT_FLOAT_EQ(bubble->heightOffset, actor + 10.0f);
  EXPECT_TRUE(bubble->nameText->IsOutline());
  EXPECT_EQ(bubble->nameText->GetVerticalAlign(), CGraphicTextInstance::VERTICAL_ALIGN_BOTTOM);
  tails().ArrangeTextTail();
  EXPECT_EQ(bubble->nameText->GetColor(), 0xFFFFC8C8u);

  tails().RegisterChatTail(10, "chat");
  EXPECT_EQ(Bubble(10), bubble) << "one bubble a character, changing its kind";
  EXPECT_EQ(bubble->isChat, 1);
  EXPECT_EQ(bubble->color, D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(bubble->nameText->GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(Text(bubble->nameText), "chat");

  tails().RegisterInfoTail(10, "info again");
  EXPECT_EQ(bubble->isChat, 0);
  EXPECT_EQ(bubble->nameText->GetColor(), 0xFFFFC8C8u);
  EXPECT_EQ(tails().GetChatTails().size(), 1u);

  // A new chat bubble stands above the rider's height too.
  manager().DeleteInstance(10);
  CInstanceBase::SCreateData mounted = characters::CharacterWorld::Player(11, 300, 0);
  mounted.m_dwMountVnum = characters::kHorseRace;
  CInstanceBase* horseman = Create(mounted);
  ASSERT_NE(horseman, nullptr);
  ASSERT_GT(horseman->GetBaseHeight(), 0.0f);
  tails().RegisterChatTail(11, "on a horse");
  ASSERT_NE(Bubble(11), nullptr);
  EXPECT_FLOAT_EQ(Bubble(11)->heightOffset,
                  horseman->GetGraphicThingInstanceRef().GetHeight() + 10.0f + horseman->GetBaseHeight());
  // No character, no bubble.
  tails().RegisterChatTail(99, "nobody");
  EXPECT_EQ(Bubble(99), nullptr);
}

TEST_F(TextTailTest, AChatLineShowsItsSpeakersTagFromAfarAboveTheLineAndAnInfoLineDoesNot) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase* speaker = Player(10, 0, -5000);
  CInstanceBase* informed = Player(11, 200, -5000);
  ASSERT_NE(speaker, nullptr);
  ASSERT_NE(informed, nullptr);
  FrameAndPasses();
  EXPECT_FALSE(IsShowing(10)) << "5000 units away";

  tails().RegisterChatTail(10, "over here");
  tails().RegisterInfoTail(11, "an info line");
  tails().HideAllTextTail();
  FrameAndPasses();
  ASSERT_TRUE(IsShowing(10));
  EXPECT_FALSE(IsShowing(11)) << "an info line shows nothing";
  const STextTail* tag = Tag(10);
  const STextTail* bubble = Bubble(10);
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->y, Anchor(*speaker, bubble->heightOffset).y);
  EXPECT_EQ(tag->y, bubble->y - 17.0f * CPythonTextTail::GetTailScale());
  EXPECT_EQ(bubble->nameText->GetPosition().y, bubble->y);
  EXPECT_EQ(tag->nameText->GetPosition().y, tag->y);

  // An info bubble moves no tag: shown by hand, the tag keeps its own anchor.
  tails().ShowCharacterTextTail(11);
  tails().UpdateShowingTextTail();
  EXPECT_EQ(Tag(11)->y, Anchor(*informed, Tag(11)->heightOffset).y);
}

TEST_F(TextTailTest, ABubbleWhoseCharacterIsGoneGoesWithIt) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase* ghost = Player(10, 200, 0);
  ASSERT_NE(ghost, nullptr);
  // Invisible, it has no tag whose deletion would take its bubble along.
  CAffectFlagContainer flags;
  flags.Set(CInstanceBase::AFFECT_INVISIBILITY, true);
  ghost->SetAffectFlagContainer(flags);
  ASSERT_EQ(Tag(10), nullptr);
  tails().RegisterChatTail(10, "boo");
  ASSERT_NE(Bubble(10), nullptr);
  FrameAndPasses();
  ASSERT_NE(Bubble(10), nullptr);

  // Fading out, the character is no longer found by its VID: each pass alone drops its bubble.
  manager().DeleteInstanceByFade(10);
  for (int pass = 0; pass < 5; ++pass) {
    SCOPED_TRACE(pass);
    tails().RegisterInfoTail(1, "keeps the map busy");
    if (pass > 0) {
      ghost = Player(10, 200, 0);
      ghost->SetAffectFlagContainer(flags);
      tails().RegisterChatTail(10, "boo");
      manager().DeleteInstanceByFade(10);
    }
    ASSERT_NE(Bubble(10), nullptr);
    switch (pass) {
      case 0: tails().UpdateAllTextTail(); break;
      case 1: tails().ShowAllTextTail(); break;
      case 2: tails().UpdateShowingTextTail(); break;
      case 3: tails().ArrangeTextTail(); break;
      case 4: tails().Render(); break;
    }
    EXPECT_EQ(Bubble(10), nullptr);
    EXPECT_NE(Bubble(1), nullptr) << "the main character's stays";
  }
  // Deleted at once, a character takes its bubble along at once.
  ghost = Player(10, 200, 0);
  ghost->SetAffectFlagContainer(flags);
  tails().RegisterChatTail(10, "boo");
  ASSERT_NE(Bubble(10), nullptr);
  manager().DeleteInstance(10);
  EXPECT_EQ(Bubble(10), nullptr);

  // A bubble left over the VID's old actor is not renewed over it: the new line follows the new one.
  tails().RegisterChatTail(20, "nobody yet");
  EXPECT_EQ(Bubble(20), nullptr);
  CInstanceBase* speaker = Monster(20, 400, 0);
  ASSERT_NE(speaker, nullptr);
  tails().RegisterChatTail(20, "now");
  ASSERT_NE(Bubble(20), nullptr);
  EXPECT_EQ(Bubble(20)->ownerObject, &speaker->GetGraphicThingInstanceRef());
}

TEST_F(TextTailTest, ABubbleMadeJustBeforeTheClockWrapsLivesItsTime) {
  Player(10, 200, 0);
  world().Advance(0xFFFFFFFFu - CTimer::Instance().GetCurrentMillisecond() - 1000);  // 1001 ms before the wrap
  tails().RegisterChatTail(10, "across the wrap");
  ASSERT_NE(Bubble(10), nullptr);
  EXPECT_LT(Bubble(10)->expireTime, 5000u) << "the end lies past the wrap";
  world().Advance(500);
  tails().ArrangeTextTail();
  EXPECT_NE(Bubble(10), nullptr) << "before the wrap, 500 ms old";
  world().Advance(1500);
  tails().ArrangeTextTail();
  EXPECT_NE(Bubble(10), nullptr) << "1 s past the wrap, 2 s old";
  world().Advance(3000);
  tails().ArrangeTextTail();
  EXPECT_NE(Bubble(10), nullptr) << "5000 ms old";
  world().Advance(1);
  tails().ArrangeTextTail();
  EXPECT_EQ(Bubble(10), nullptr);
}

}  // namespace nerim::test::hud
