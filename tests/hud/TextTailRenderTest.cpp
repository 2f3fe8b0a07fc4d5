// The drawing pass: the shop names first, always; nothing else while the quest scenes' input block
// holds (until more than 30000 ms have passed); monsters of one race standing strictly within 80
// pixels of an earlier one folded into its tag "Wolf (3)", the plain names back as they part, stones
// and players never folded, a tag's text rewritten only when its count changes; bubbles only over
// shown characters. What is drawn is counted in glyphs on the recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ActorInstance.h"
#include "GraphicTextInstance.h"
#include "NetDoubles.h"
#include "TextTailWorld.h"
#include "Timer.h"
#include "WindowManager.h"

namespace nerim::test::hud {

namespace text_tail_render_test {

// The shop entities' double, noting how much was drawn when it was asked to draw.
class Shops : public net::RecordingShopEntities {
 public:
  explicit Shops(d3d9fake::Fake& fake) : fake_(fake) {}
  void RenderShopNames() override {
    RecordingShopEntities::RenderShopNames();
    marks.push_back(fake_.DrawMark());
  }
  std::vector<size_t> marks;

 private:
  d3d9fake::Fake& fake_;
};

}  // namespace text_tail_render_test

class TextTailRenderTest : public TextTailTest {
 public:
  // The glyphs a render draws once the scene stands (text batches are flushed by the next draw, so
  // the second of two renders counts), outlined glyphs counted once.
  size_t GlyphsOfRender() {
    tails().Render();
    size_t vertices = 0;
    for (const DrawnThing& d : DrawsBy([&] { tails().Render(); }))
      if (d.texture != "null" && d.vertices % 6 == 0) vertices += d.vertices;
    return vertices / 6 / 5;
  }
  // The glyphs of the texts that should be drawn: the name and lines (the monsters' levels) of every
  // shown tag not folded away.
  size_t ExpectedGlyphs() {
    size_t glyphs = 0;
    for (const STextTail* tag : tails().GetShowingCharacterTails()) {
      if (tag->mergedAway) continue;
      for (const CGraphicTextInstance* text : {tag->nameText, tag->titleText, tag->levelText})
        if (text) glyphs += text->GetValueStringReference().size();
    }
    return glyphs;
  }
  STextTail& Mutable(const STextTail* tail) { return *const_cast<STextTail*>(tail); }
};

TEST_F(TextTailRenderTest, MonstersOfOneRaceStandingTogetherShowOneTag) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase* wolves[] = {Monster(10, 300, 0), Monster(11, 320, 0), Monster(12, 340, 10)};
  for (CInstanceBase* wolf : wolves) ASSERT_NE(wolf, nullptr);
  Monster(13, 330, -10, "Boar", characters::kAggressiveRace);
  CInstanceBase::SCreateData stone = characters::CharacterWorld::Stone(14, 310, 10);
  stone.m_stName = "Wolf";
  ASSERT_NE(Create(stone), nullptr);
  CInstanceBase::SCreateData stone2 = characters::CharacterWorld::Stone(15, 315, 10);
  stone2.m_stName = "Wolf";
  ASSERT_NE(Create(stone2), nullptr);
  Player(20, -300, 0);
  Player(21, -310, 0);
  FrameAndPasses();
  ASSERT_EQ(tails().GetShowingCharacterTails().size(), 9u);

  EXPECT_EQ(Text(Tag(10)->nameText), "Wolf (3)");
  EXPECT_EQ(Tag(10)->mergeCount, 3);
  EXPECT_TRUE(Tag(11)->mergedAway);
  EXPECT_TRUE(Tag(12)->mergedAway);
  for (DWORD vid : {13u, 14u, 15u, 20u, 21u}) {
    SCOPED_TRACE(vid);
    EXPECT_FALSE(Tag(vid)->mergedAway) << "other races, stones and players are never folded";
    EXPECT_EQ(Tag(vid)->mergeCount, 1);
  }
  EXPECT_EQ(Text(Tag(14)->nameText), "Wolf");
  EXPECT_EQ(GlyphsOfRender(), ExpectedGlyphs()) << "the folded tags are not drawn";

  // The third wolf walks off: two of them, and the third plain.
  wolves[2]->SCRIPT_SetPixelPosition(340.0f, 900.0f);
  FrameAndPasses();
  EXPECT_EQ(Text(Tag(10)->nameText), "Wolf (2)");
  EXPECT_FALSE(Tag(12)->mergedAway);
  EXPECT_EQ(Text(Tag(12)->nameText), "Wolf");

  // All apart: three plain tags, all drawn.
  wolves[1]->SCRIPT_SetPixelPosition(900.0f, 0.0f);
  FrameAndPasses();
  for (DWORD vid : {10u, 11u, 12u}) {
    EXPECT_EQ(Text(Tag(vid)->nameText), "Wolf") << vid;
    EXPECT_EQ(Tag(vid)->mergeCount, 1);
    EXPECT_FALSE(Tag(vid)->mergedAway);
  }
  EXPECT_EQ(GlyphsOfRender(), ExpectedGlyphs());
}

TEST_F(TextTailRenderTest, OnlyTagsStrictlyWithin80PixelsFoldAndATextIsRewrittenOnlyWhenItsCountChanges) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  Monster(10, 300, 0);
  Monster(11, 300, 0);
  FrameAndPasses();
  STextTail& first = Mutable(Tag(10));
  STextTail& second = Mutable(Tag(11));
  struct Case {
    const char* name;
    float dx, dy;
    bool folded;
  };
  const Case kCases[] = {
      {"79 across", 79, 0, true}, {"80 across", 80, 0, false}, {"48 and 64: 80", 48, 64, false},
      {"48 and 63", 48, 63, true}, {"on top", 0, 0, true},     {"80 up", 0, -80, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    second.x = first.x + c.dx;
    second.y = first.y + c.dy;
    tails().Render();
    EXPECT_EQ(second.mergedAway, c.folded);
    EXPECT_EQ(Text(first.nameText), c.folded ? "Wolf (2)" : "Wolf");
  }

  // The count stands: the text is left as it is.
  second.x = first.x;
  second.y = first.y;
  tails().Render();
  first.nameText->SetValue("left alone");
  tails().Render();
  EXPECT_EQ(Text(first.nameText), "left alone");
  second.x = first.x + 200;
  tails().Render();
  EXPECT_EQ(Text(first.nameText), "Wolf") << "the count changed: the plain name back";
}

TEST_F(TextTailRenderTest, TheShopNamesFirstAlwaysAndNothingElseWhileTheInputBlockHolds) {
  text_tail_render_test::Shops shops(fake());
  UI::CWindowManager windows;
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  Monster(10, 300, 0);
  tails().RegisterChatTail(1, "hi");
  FrameAndPasses();
  shops.TakeCalls();
  shops.marks.clear();

  const size_t before = fake().DrawMark();
  const size_t glyphs = GlyphsOfRender();
  EXPECT_GT(glyphs, 0u);
  EXPECT_EQ(shops.TakeCalls(), (std::vector<std::string>{"RenderShopNames()", "RenderShopNames()"}));
  EXPECT_EQ(shops.marks[0], before) << "before anything else";

  windows.SetInputBlock(true, ELTimer_GetMSec());
  struct Step {
    uint32_t advance;
    bool blocked;
  };
  for (const Step& step : {Step{0, true}, Step{29999, true}, Step{1, true}, Step{1, false}}) {
    SCOPED_TRACE(step.advance);
    world().Advance(step.advance);
    const size_t mark = fake().DrawMark();
    tails().Render();
    EXPECT_EQ(shops.TakeCalls(), std::vector<std::string>{"RenderShopNames()"}) << "always";
    if (step.blocked) {
      EXPECT_EQ(fake().DrawMark(), mark) << "nothing else is drawn";
      EXPECT_TRUE(windows.IsInputBlocked());
    } else {
      EXPECT_FALSE(windows.IsInputBlocked()) << "more than 30000 ms: the block is switched off";
      EXPECT_GT(fake().DrawMark(), mark);
    }
  }
  EXPECT_EQ(GlyphsOfRender(), glyphs) << "the tags again";
}

TEST_F(TextTailRenderTest, BubblesAreDrawnOnlyOverShownCharacters) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase* speaker = Player(10, 200, 0);
  FrameAndPasses();
  const size_t tags = GlyphsOfRender();
  tails().RegisterChatTail(10, "hello");
  tails().UpdateShowingTextTail();
  tails().ArrangeTextTail();
  EXPECT_EQ(GlyphsOfRender(), tags + 5);
  speaker->GetGraphicThingInstanceRef().Hide();
  EXPECT_EQ(GlyphsOfRender(), tags) << "the tag is listed still, the bubble is not drawn";
}

}  // namespace nerim::test::hud
