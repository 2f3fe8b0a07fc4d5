// The parts of a character's tag: registration (once per VID, only for a character that exists, with
// its name, owner and height), the title only for players below the last grade, the switch that
// holds titles, levels and flags (never the phone), the country flag by a code of letters and digits
// naming a picture of the packs (none for buff NPCs), the rank icons off war maps, and the colour
// packed as the text instances take it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ActorInstance.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicTextInstance.h"
#include "TextTailWorld.h"
#include "writers/HudArtwork.h"

namespace nerim::test::hud {

namespace text_tail_parts_test {

const D3DXCOLOR kTitleColour(0.2f, 0.4f, 0.6f, 0.5f);
const D3DXCOLOR kLevelColour(152.0f / 255.0f, 1.0f, 51.0f / 255.0f, 1.0f);

// A player whose title grade is below the last: alignment 1000 is grade 3.
CInstanceBase::SCreateData Titled(DWORD vid) {
  CInstanceBase::SCreateData data = characters::CharacterWorld::Player(vid, 0, 0);
  data.m_sAlignment = 1000;
  return data;
}

}  // namespace text_tail_parts_test

TEST_F(TextTailTest, ACharactersTagCarriesItsNameOwnerAndHeightOnceAVid) {
  CInstanceBase* player = Player(10, 0, 0);
  ASSERT_NE(player, nullptr);
  const STextTail* tag = Tag(10);
  ASSERT_NE(tag, nullptr) << "the character registers its tag as it is made";
  EXPECT_EQ(Text(tag->nameText), "player10");
  EXPECT_EQ(tag->ownerObject, &player->GetGraphicThingInstanceRef());
  EXPECT_FLOAT_EQ(tag->heightOffset, player->GetGraphicThingInstanceRef().GetHeight() + 10.0f);
  EXPECT_TRUE(tag->nameText->IsOutline());
  EXPECT_EQ(tag->nameText->GetHorizontalAlign(), CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
  EXPECT_EQ(tag->nameText->GetVerticalAlign(), CGraphicTextInstance::VERTICAL_ALIGN_BOTTOM);
  EXPECT_EQ(tag->x, -100.0f);
  EXPECT_EQ(tag->y, -100.0f);
  EXPECT_EQ(tag->mergeCount, 1);
  // The box from the whole-pixel size, its half width rounded toward zero.
  const int width = TextWidth(*tag->nameText), height = TextHeight(*tag->nameText);
  EXPECT_EQ(tag->boxLeft, float(-(width / 2) - 2));
  EXPECT_EQ(tag->boxTop, -2.0f);
  EXPECT_EQ(tag->boxRight, float(width / 2 + 2));
  EXPECT_EQ(tag->boxBottom, float(height));

  // A second registration of a taken VID builds nothing and keeps the tag.
  const size_t pool = tails().GetPoolSize();
  tails().RegisterCharacterTextTail(0, 10, D3DXCOLOR(1, 0, 0, 1), 99.0f);
  EXPECT_EQ(Tag(10), tag);
  EXPECT_FLOAT_EQ(tag->heightOffset, player->GetGraphicThingInstanceRef().GetHeight() + 10.0f);
  EXPECT_EQ(tails().GetPoolSize(), pool);
  EXPECT_EQ(tails().GetCharacterTails().size(), 1u);

  // A VID the characters do not know has no tag.
  tails().RegisterCharacterTextTail(0, 77, D3DXCOLOR(1, 1, 1, 1), 10.0f);
  EXPECT_EQ(Tag(77), nullptr);
}

TEST_F(TextTailTest, TheSwitchHoldsTitlesLevelsAndFlagsButNeverThePhone) {
  using namespace text_tail_parts_test;
  for (int enable : {1, 0}) {
    SCOPED_TRACE(enable);
    CPythonTextTail::EnablePKTitle(1);
    CInstanceBase* player = Create(Titled(10));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(Tag(10), nullptr);

    // Attaching under the switch.
    CPythonTextTail::EnablePKTitle(enable);
    tails().AttachTitle(10, "Hero", kTitleColour);
    tails().AttachLevel(10, "Lv 7", kLevelColour);
    tails().AttachFlag(10, "de");
    tails().AttachPhone(10, true);
    const STextTail* tag = Tag(10);
    EXPECT_EQ(tag->titleText != nullptr, enable == 1);
    EXPECT_EQ(tag->levelText != nullptr, enable == 1);
    EXPECT_EQ(tag->flagImage != nullptr, enable == 1);
    EXPECT_NE(tag->phoneImage, nullptr) << "the phone marker whatever the switch";

    // Detaching under the switch.
    CPythonTextTail::EnablePKTitle(1);
    tails().AttachTitle(10, "Hero", kTitleColour);
    tails().AttachLevel(10, "Lv 7", kLevelColour);
    tails().AttachFlag(10, "de");
    CPythonTextTail::EnablePKTitle(enable);
    tails().DetachTitle(10);
    tails().DetachLevel(10);
    tails().DetachFlag(10);
    tails().AttachPhone(10, false);
    EXPECT_EQ(tag->titleText == nullptr, enable == 1);
    EXPECT_EQ(tag->levelText == nullptr, enable == 1);
    EXPECT_EQ(tag->flagImage == nullptr, enable == 1);
    EXPECT_EQ(tag->phoneImage, nullptr);
    manager().DeleteInstance(10);
  }
  CPythonTextTail::EnablePKTitle(1);
}

TEST_F(TextTailTest, ATitleOnlyForPlayersBelowTheLastGrade) {
  using namespace text_tail_parts_test;
  struct Case {
    const char* name;
    CInstanceBase::SCreateData data;
    bool titled;
  };
  // Grade 15, the highest a player reaches below 20: level 90, title points 1 and an alignment.
  CInstanceBase::SCreateData fifteen = Titled(20);
  fifteen.m_dwLevel = 90;
  fifteen.m_alBattleInfo[4] = 1;
  CInstanceBase::SCreateData none = characters::CharacterWorld::Player(21, 0, 0);  // alignment 0: grade 20
  const Case kCases[] = {
      {"grade 3", Titled(22), true},
      {"grade 15", fifteen, true},
      {"grade 20", none, false},
      {"a monster", characters::CharacterWorld::Monster(23, characters::kMonsterRace, 0, 0), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CInstanceBase* character = Create(c.data);
    ASSERT_NE(character, nullptr);
    const DWORD vid = c.data.m_dwVID;
    tails().AttachTitle(vid, "Hero", kTitleColour);
    const STextTail* tag = Tag(vid);
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(tag->titleText != nullptr, c.titled);
    if (!c.titled) continue;
    EXPECT_EQ(Text(tag->titleText), "Hero");
    // The colour without its alpha; right-aligned, bottom-aligned, outlined.
    EXPECT_EQ(tag->titleText->GetColor(), 0xFF336699u);
    EXPECT_EQ(tag->titleText->GetHorizontalAlign(), CGraphicTextInstance::HORIZONTAL_ALIGN_RIGHT);
    EXPECT_EQ(tag->titleText->GetVerticalAlign(), CGraphicTextInstance::VERTICAL_ALIGN_BOTTOM);
    EXPECT_TRUE(tag->titleText->IsOutline());
  }
  // A title the character has lost its grade for goes with the next attach.
  tails().AttachTitle(22, "Hero", kTitleColour);
  ASSERT_NE(Tag(22)->titleText, nullptr);
  manager().GetInstancePtr(22)->SetAlignment(0);
  tails().AttachTitle(22, "Hero", kTitleColour);
  EXPECT_EQ(Tag(22)->titleText, nullptr);
  // No tag, no title; no character, nothing.
  tails().AttachTitle(99, "Hero", kTitleColour);
  EXPECT_EQ(Tag(99), nullptr);
}

TEST_F(TextTailTest, TheFlagIsThePacksPictureOfACodeOfLettersAndDigits) {
  struct Case {
    const char* name;
    std::string code;
    bool flag;
  };
  const Case kCases[] = {
      {"a code of the packs", "de", true},
      {"another", "tr", true},
      {"a code without a picture", "xx", false},
      {"a path", "../x", false},
      {"a path to a flag", "../login/server_flag_de", false},
      {"40 characters", std::string(40, 'a'), false},
      {"empty", "", false},
  };
  Player(10, 0, 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A flag shown before goes when the new code has none.
    tails().AttachFlag(10, "it");
    ASSERT_NE(Tag(10)->flagImage, nullptr);
    tails().AttachFlag(10, c.code.c_str());
    const STextTail* tag = Tag(10);
    ASSERT_EQ(tag->flagImage != nullptr, c.flag);
    if (!c.flag) continue;
    EXPECT_EQ(tag->flagImage->GetWidth(), kCountryFlagWidth);
    EXPECT_EQ(tag->flagImage->GetScaledWidth(), int(kCountryFlagWidth * 0.8f + 0.5f)) << "scaled 0.8";
    EXPECT_EQ(tag->flagImage->GetScaledHeight(), int(kCountryFlagHeight * 0.8f + 0.5f));
  }
}

TEST_F(TextTailTest, TheCharactersOwnCallsGiveAPlayerItsFlagAndPhoneAndABuffNpcNoFlag) {
  struct Case {
    const char* name;
    CInstanceBase::SCreateData data;
    bool flag, phone;
  };
  CInstanceBase::SCreateData lower = characters::CharacterWorld::Player(10, 0, 0);
  lower.m_stCountryFlag = "de";
  CInstanceBase::SCreateData upper = characters::CharacterWorld::Player(11, 100, 0);
  upper.m_stCountryFlag = "DE";  // an upper-case code: a phone player
  CInstanceBase::SCreateData buff = characters::CharacterWorld::Player(12, 200, 0, 11);
  buff.m_bType = CActorInstance::TYPE_NPC;
  buff.m_stCountryFlag = "de";
  CInstanceBase::SCreateData unknown = characters::CharacterWorld::Player(13, 300, 0);
  unknown.m_stCountryFlag = "zz";
  const Case kCases[] = {
      {"a flag", lower, true, false},
      {"a phone player", upper, true, true},
      {"a buff NPC", buff, false, false},
      {"a missing flag file", unknown, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Create(c.data), nullptr);
    const STextTail* tag = Tag(c.data.m_dwVID);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->flagImage != nullptr, c.flag);
    EXPECT_EQ(tag->phoneImage != nullptr, c.phone);
  }
  // A buff NPC's flag goes even when asked for by name.
  tails().AttachFlag(12, "de");
  EXPECT_EQ(Tag(12)->flagImage, nullptr);
}

TEST_F(TextTailTest, ColoursArePackedClampedAndRounded) {
  struct Case {
    D3DXCOLOR colour;
    DWORD packed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case kCases[] = {
      {D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f), 0xFFFFFFFFu},
      {D3DXCOLOR(1.0f, 0.785f, 0.785f, 1.0f), 0xFFFFC8C8u},
      {D3DXCOLOR(0.5f, 0.25f, 0.0f, 0.5f), 0x80804000u},
      {D3DXCOLOR(2.0f, -1.0f, nan, 1.5f), 0xFFFF0000u},
      {D3DXCOLOR(0.001f, 0.002f, 0.998f, 0.0f), 0x000001FEu},
  };
  Player(10, 0, 0);
  for (const Case& c : kCases) {
    tails().SetCharacterTextTailColor(10, c.colour);
    EXPECT_EQ(Tag(10)->nameText->GetColor(), c.packed) << std::hex << c.packed;
  }
}

class TextTailWarMapTest : public TextTailTest {
 public:
  bool WithMap() const override { return true; }
  std::string MapName() const override { return map_; }

 protected:
  std::string map_ = "hud_meadow";
};

class TextTailOnWarMapTest : public TextTailWarMapTest {
 public:
  TextTailOnWarMapTest() { map_ = "guild_war_map1"; }
};

namespace text_tail_parts_test {

void ExpectRanks(TextTailTest& test, bool warMap) {
  for (int rank = 0; rank <= 4; ++rank) {
    SCOPED_TRACE(rank);
    CInstanceBase::SCreateData data = characters::CharacterWorld::Player(DWORD(10 + rank), 100 * rank, 0);
    data.m_alBattleInfo[0] = rank;
    ASSERT_NE(test.Create(data), nullptr);
    const TextTailTest::STextTail* tag = test.Tag(data.m_dwVID);
    ASSERT_NE(tag, nullptr);
    const bool icon = rank >= 1 && rank <= 3 && !warMap;
    ASSERT_EQ(tag->rankImage != nullptr, icon);
    if (icon) {
      EXPECT_EQ(tag->rankImage->GetWidth(), kRankIconWidth);
    }
  }
  // A monster carries no rank.
  CInstanceBase::SCreateData monster = characters::CharacterWorld::Monster(30, characters::kMonsterRace, 0, 100);
  monster.m_alBattleInfo[0] = 1;
  ASSERT_NE(test.Create(monster), nullptr);
  EXPECT_EQ(test.Tag(30)->rankImage, nullptr);
}

}  // namespace text_tail_parts_test

TEST_F(TextTailWarMapTest, RanksOneToThreeShowTheirIcons) {
  text_tail_parts_test::ExpectRanks(*this, false);
}

TEST_F(TextTailOnWarMapTest, NoRankIconOnAWarMap) {
  ASSERT_TRUE(CInstanceBase::IsMapaGuerras());
  text_tail_parts_test::ExpectRanks(*this, true);
}

}  // namespace nerim::test::hud
