// The guild half of a character's tag: the mark from the mark manager (cell id % 1280 of image
// id / 1280, an empty drawable for a guild without a known mark or a missing image), the name from
// the guild model ("Noname" when unknown) in the guild colour, both laid out above the name with the
// rank icon above them, and drawn: the mark's cell of its atlas, 16 x 12.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GraphicImageInstance.h"
#include "GraphicMarkInstance.h"
#include "GraphicTextInstance.h"
#include "GuildMarkManager.h"
#include "PythonGuild.h"
#include "TempDir.h"
#include "TextTailWorld.h"
#include "writers/GuildMarkWriters.h"
#include "writers/ImageWriters.h"

namespace nerim::test::hud {

namespace text_tail_guild_test {

constexpr const char* kPrefix = "hudtags";
constexpr DWORD kKnown = 5, kNameless = 6, kImageMissing = 7, kMarkless = 8;
constexpr int kCell = 37;
constexpr DWORD kKnownMark = 1 * 1280 + kCell;         // in image 1, written below
constexpr DWORD kMissingMark = 3 * 1280 + 2;           // image 3 has no file

}  // namespace text_tail_guild_test

class TextTailGuildTest : public TextTailTest {
 protected:
  void SetUp() override {
    using namespace text_tail_guild_test;
    TextTailTest::SetUp();
    if (HasFatalFailure()) return;
    marks_ = std::make_unique<CGuildMarkManager>();
    guilds_ = std::make_unique<CPythonGuild>();
    marks_->SetMarkPathPrefix(kPrefix);
    std::string file;
    ASSERT_TRUE(marks_->GetMarkImageFilename(1, file));
    const std::vector<uint8_t> tga = WriteTga(marks::MarkAtlas({kCell}));
    world().dir().write(file, std::string(tga.begin(), tga.end()));
    ASSERT_TRUE(marks_->AddMarkIDByGuildID(kKnown, kKnownMark));
    ASSERT_TRUE(marks_->AddMarkIDByGuildID(kNameless, kKnownMark));
    ASSERT_TRUE(marks_->AddMarkIDByGuildID(kImageMissing, kMissingMark));
    guilds_->RegisterGuildName(kKnown, "Kurtlar");
    guilds_->RegisterGuildName(kImageMissing, "Yildiz");
    guilds_->RegisterGuildName(kMarkless, "Ay");
  }
  void TearDown() override {
    // The tags hold the marks' images: they go first.
    manager().DeleteAllInstances();
    guilds_.reset();
    marks_.reset();
    TextTailTest::TearDown();
  }

  CInstanceBase* Guildsman(DWORD vid, DWORD guild, LONG x, LONG y) {
    CInstanceBase::SCreateData data = characters::CharacterWorld::Player(vid, x, y);
    data.m_dwGuildID = guild;
    return Create(data);
  }

  std::unique_ptr<CGuildMarkManager> marks_;
  std::unique_ptr<CPythonGuild> guilds_;
};

TEST_F(TextTailGuildTest, TheMarkAndNameComeFromTheMarkManagerAndTheGuildModel) {
  using namespace text_tail_guild_test;
  struct Case {
    const char* what;
    DWORD guild;
    const char* name;
    const char* markFile;  // nullptr: none set
    bool markDrawn;
  };
  const Case kCases[] = {
      {"known mark and name", kKnown, "Kurtlar", "mark/hudtags_1.tga", true},
      {"a mark, no known name", kNameless, "Noname", "mark/hudtags_1.tga", true},
      {"the mark's image missing", kImageMissing, "Yildiz", "mark/hudtags_3.tga", false},
      {"no mark", kMarkless, "Ay", nullptr, false},
  };
  DWORD vid = 10;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Guildsman(vid, c.guild, 0, 0), nullptr);
    const STextTail* tag = Tag(vid++);
    ASSERT_NE(tag, nullptr);
    ASSERT_NE(tag->guildMark, nullptr) << "every guild gets a mark drawable";
    ASSERT_NE(tag->guildNameText, nullptr);
    EXPECT_EQ(Text(tag->guildNameText), c.name);
    EXPECT_EQ(tag->guildNameText->GetColor(),
              CPythonTextTail::PackColor(D3DXCOLOR(239.0f / 255.0f, 211.0f / 255.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(tag->guildNameText->IsOutline());
    EXPECT_EQ(tag->guildNameText->GetHorizontalAlign(), CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
    EXPECT_EQ(tag->guildNameText->GetVerticalAlign(), CGraphicTextInstance::VERTICAL_ALIGN_BOTTOM);
    EXPECT_EQ(tag->guildMark->GetImageFileName(), c.markFile ? c.markFile : "");
    EXPECT_EQ(!tag->guildMark->IsEmpty(), c.markDrawn);
    EXPECT_EQ(tag->guildMark->GetWidth(), c.markDrawn ? marks::kMarkWidth : 0);
  }

  // No guild, no guild parts.
  ASSERT_NE(Guildsman(vid, 0, 0, 0), nullptr);
  EXPECT_EQ(Tag(vid)->guildMark, nullptr);
  EXPECT_EQ(Tag(vid)->guildNameText, nullptr);

  // Deleting the tags gives the marks back.
  manager().DeleteAllInstances();
  EXPECT_TRUE(tails().GetCharacterTails().empty());
}

TEST_F(TextTailGuildTest, TheGuildStandsAboveTheNameAndTheRankAboveTheGuild) {
  using namespace text_tail_guild_test;
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase::SCreateData data = characters::CharacterWorld::Player(10, 200, -100);
  data.m_dwGuildID = kKnown;
  data.m_alBattleInfo[0] = 2;
  CInstanceBase* player = Create(data);
  ASSERT_NE(player, nullptr);
  const STextTail* tag = Tag(10);
  ASSERT_NE(tag, nullptr);
  ASSERT_NE(tag->rankImage, nullptr);

  std::vector<DrawnThing> draws = DrawsBy([&] { FrameAndPasses(); });
  ASSERT_TRUE(IsShowing(10));
  const D3DXVECTOR2 anchor = Anchor(*player, tag->heightOffset);
  const float x = anchor.x, y = anchor.y;
  // The mark's border: (16 / 2 + 1.5) cut to 9.
  const float gw2 = float(TextWidth(*tag->guildNameText) / 2);
  EXPECT_EQ(tag->guildNameText->GetPosition().x, x + 9.0f);
  EXPECT_EQ(tag->guildNameText->GetPosition().y, y - CPythonTextTail::GetGuildNameHeight());

  // The mark drawn as its cell of the atlas, 16 x 12 at its place (half a pixel up and left).
  const float markLeft = x - gw2 - 9.0f - 0.5f, markTop = y - CPythonTextTail::GetMarkHeight() - 0.5f;
  bool markDrawn = false;
  for (const DrawnThing& d : draws) {
    if (d.vertices != 4 || d.left != markLeft || d.top != markTop) continue;
    markDrawn = true;
    EXPECT_FLOAT_EQ(d.right - d.left, float(marks::kMarkWidth));
    EXPECT_FLOAT_EQ(d.bottom - d.top, float(marks::kMarkHeight));
  }
  EXPECT_TRUE(markDrawn) << "no mark quad at (" << markLeft << ", " << markTop << ")";

  // The rank icon above the guild name.
  std::vector<Quad> pictures = PicturesDrawnBy([&] { tails().Render(); });
  bool rankDrawn = false;
  for (const Quad& q : pictures)
    if (q.left == x - float(tag->rankImage->GetWidth() / 2))
      rankDrawn = q.top == y - CPythonTextTail::GetMarkHeight() - CPythonTextTail::GetGuildNameHeight() - 45.0f;
  EXPECT_TRUE(rankDrawn);
}

}  // namespace nerim::test::hud
