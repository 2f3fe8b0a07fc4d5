// Where the passes put a character's tag and its parts: the anchor where the projection puts the
// point above the actor, the depth (0 nearer than 1300, else from the projected depth), and the
// title, level, flag, phone marker, rank icon and name around it, under the default code page and
// under 1256, with and without a title, with the flag option on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ActorInstance.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicTextInstance.h"
#include "PythonGraphic.h"
#include "PythonSystem.h"
#include "TextTailWorld.h"
#include "writers/HudArtwork.h"

namespace nerim::test::hud {

namespace text_tail_layout_test {

const D3DXCOLOR kTitleColour(0.2f, 0.4f, 0.6f, 1.0f);
const D3DXCOLOR kLevelColour(152.0f / 255.0f, 1.0f, 51.0f / 255.0f, 1.0f);

// The player of the layout: a phone player ("DE") with the flag "de", rank 1 and level 7, grade 3.
CInstanceBase::SCreateData Layout(DWORD vid, LONG x, LONG y) {
  CInstanceBase::SCreateData data = characters::CharacterWorld::Player(vid, x, y);
  data.m_stCountryFlag = "DE";
  data.m_dwLevel = 7;
  data.m_sAlignment = 1000;
  data.m_alBattleInfo[0] = 1;
  return data;
}

}  // namespace text_tail_layout_test

TEST_F(TextTailTest, EveryPartStandsWhereTheLayoutPutsIt) {
  using namespace text_tail_layout_test;
  struct Case {
    const char* name;
    UINT codePage;
    bool title;
    bool flagOption;
  };
  const Case kCases[] = {
      {"title, 1252", 1252, true, true},
      {"title, 1256", 1256, true, true},
      {"title, flags off", 1252, true, false},
      {"no title, 1252", 1252, false, true},
      {"no title, 1256", 1256, false, true},
      {"no title, flags off", 1252, false, false},
  };
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase* player = Create(Layout(10, 300, -200));
  ASSERT_NE(player, nullptr);
  const STextTail* tag = Tag(10);
  ASSERT_NE(tag, nullptr);
  ASSERT_NE(tag->levelText, nullptr) << "the character's level";
  ASSERT_NE(tag->flagImage, nullptr);
  ASSERT_NE(tag->phoneImage, nullptr);
  ASSERT_NE(tag->rankImage, nullptr);

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedCodePage codePage(c.codePage);
    world().system().SetShowCountryFlag(c.flagOption);
    if (c.title)
      tails().AttachTitle(10, "Hero", kTitleColour);
    else
      tails().DetachTitle(10);
    ASSERT_EQ(tag->titleText != nullptr, c.title);

    std::vector<Quad> pictures = PicturesDrawnBy([&] { FrameAndPasses(); });
    ASSERT_TRUE(IsShowing(10));
    const D3DXVECTOR2 anchor = Anchor(*player, tag->heightOffset);
    const float x = anchor.x, y = anchor.y;
    ASSERT_EQ(tag->x, x);
    ASSERT_EQ(tag->y, y);
    EXPECT_EQ(tag->z, 0.0f) << "nearer than 1300";

    const bool rtl = c.codePage == 1256;
    ExpectTextsWhereTheLayoutPutsThem(*tag, rtl);
    EXPECT_EQ(tag->nameText->GetPosition().x, x + (c.title ? 8.0f : 4.0f));
    const TagLayout layout = ExpectedLayout(*tag, rtl, c.flagOption);

    // The pictures in their drawing order: the flag, the phone marker, the rank icon.
    ASSERT_EQ(pictures.size(), 3u);
    const Quad& flag = pictures[0];
    const Quad& phone = pictures[1];
    const Quad& rank = pictures[2];
    if (layout.flagPlaced) {
      EXPECT_FLOAT_EQ(flag.left, layout.flagLeft);
      EXPECT_FLOAT_EQ(flag.top, layout.flagTop);
    }
    EXPECT_NEAR(flag.right - flag.left, kCountryFlagWidth * 0.8f, 0.01f);
    // The phone marker as tall as the name, right of it.
    EXPECT_NEAR(phone.bottom - phone.top, float(TextHeight(*tag->nameText)), 0.01f);
    EXPECT_FLOAT_EQ(phone.left, layout.phoneLeft);
    EXPECT_FLOAT_EQ(phone.top, layout.phoneTop);
    // The rank icon above the name (no guild name).
    EXPECT_FLOAT_EQ(rank.left, layout.rankLeft);
    EXPECT_FLOAT_EQ(rank.top, y - CPythonTextTail::GetMarkHeight() - 45.0f);
    EXPECT_FLOAT_EQ(rank.right - rank.left, float(kRankIconWidth));
  }
}

TEST_F(TextTailTest, ATagFartherThan1300TakesItsDepthFromTheProjection) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase* near = Monster(10, 1299, 0);
  CInstanceBase* far = Monster(11, 0, -1301);
  ASSERT_NE(near, nullptr);
  ASSERT_NE(far, nullptr);
  FrameAndPasses();
  ASSERT_TRUE(IsShowing(10));
  ASSERT_TRUE(IsShowing(11));
  EXPECT_EQ(Tag(10)->z, 0.0f);
  const D3DXVECTOR3& position = far->GetGraphicThingInstanceRef().GetPosition();
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  CScreen::Identity();
  CScreen::ProjectPosition(position.x, position.y, position.z + Tag(11)->heightOffset, &sx, &sy, &sz);
  EXPECT_FLOAT_EQ(Tag(11)->z, 10.0f - sz * CPythonGraphic::Instance().GetOrthoDepth());
  EXPECT_NE(Tag(11)->z, 0.0f);
}

TEST_F(TextTailTest, WhatIsShownFollowsDistanceVisibilityAndWhoMayBePicked) {
  struct Case {
    const char* name;
    CInstanceBase::SCreateData data;
    bool shown;
  };
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase::SCreateData wall = characters::CharacterWorld::Monster(13, characters::kWallRace, 200, 0);
  const Case kCases[] = {
      {"a monster at 3499", characters::CharacterWorld::Monster(10, characters::kMonsterRace, 3499, 0), true},
      {"a monster at 3500", characters::CharacterWorld::Monster(11, characters::kMonsterRace, 0, 3500), false},
      {"a pet", characters::CharacterWorld::Monster(12, characters::kPetRace, 100, 0), true},
      {"a guild wall", wall, false},
      {"a mount", characters::CharacterWorld::Monster(14, characters::kMountRace, 300, 0), true},
  };
  for (const Case& c : kCases) ASSERT_NE(Create(c.data), nullptr) << c.name;
  CInstanceBase* hidden = Monster(15, 400, 0);
  FrameAndPasses();
  EXPECT_TRUE(IsShowing(15));
  // A hidden character's tag stays off the list.
  hidden->GetGraphicThingInstanceRef().Hide();
  tails().HideAllTextTail();
  Passes();
  for (const Case& c : kCases) EXPECT_EQ(IsShowing(c.data.m_dwVID), c.shown) << c.name;
  EXPECT_FALSE(IsShowing(15)) << "hidden";
  // Each tag is listed once however often it is shown.
  const size_t listed = tails().GetShowingCharacterTails().size();
  tails().ShowAllTextTail();
  tails().ShowCharacterTextTail(10);
  EXPECT_EQ(tails().GetShowingCharacterTails().size(), listed);
  tails().HideAllTextTail();
  EXPECT_TRUE(tails().GetShowingCharacterTails().empty());
  // Without a main character the distances stand as last measured.
  manager().DeleteInstance(1);
  tails().UpdateAllTextTail();
  tails().ShowAllTextTail();
  EXPECT_TRUE(IsShowing(10));
  EXPECT_FALSE(IsShowing(11));
}

}  // namespace nerim::test::hud
