// A chat line wider than a bubble shows in rows broken between words, each within the bubble's width,
// the last where a one-row bubble stands and the others a line's step over it each; its speaker's tag
// stands over the top row. A short line stays one row, and a new short line takes the rows away.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GraphicTextInstance.h"
#include "TextTailWorld.h"

namespace nerim::test::hud {

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

TEST_F(TextTailTest, ALongChatLineShowsInRowsBrokenBetweenWordsUnderItsSpeakersTag) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase* speaker = Player(10, 200, 0);
  ASSERT_NE(speaker, nullptr);
  FrameAndPasses();
  const std::string line =
      "the wolves by the lake are hungry tonight so mind the path home and keep to the hill";
  tails().RegisterChatTail(10, line.c_str());
  FrameAndPasses();
  const STextTail* bubble = Bubble(10);
  const STextTail* tag = Tag(10);
  ASSERT_NE(bubble, nullptr);
  ASSERT_NE(tag, nullptr);
  ASSERT_GE(bubble->upperRows.size(), 1u) << "one row for " << line;

  // The rows hold the line's words, whole and in order, each row within the width.
  std::vector<const CGraphicTextInstance*> rows(bubble->upperRows.begin(), bubble->upperRows.end());
  rows.push_back(bubble->nameText);
  std::vector<std::string> words;
  const float scale = CPythonTextTail::GetTailScale();
  for (const CGraphicTextInstance* row : rows) {
    for (const std::string& word : Words(Text(row))) words.push_back(word);
    int width = 0;
    row->GetTextSize(&width, nullptr);
    EXPECT_LE(width, 200.0f * scale) << Text(row);
  }
  EXPECT_EQ(words, Words(line));

  // The last row where a one-row bubble stands, the others a line's step over it each, the tag over
  // the top row.
  const float step = 17.0f * scale;
  EXPECT_EQ(bubble->nameText->GetPosition().y, bubble->y);
  for (size_t i = 0; i < bubble->upperRows.size(); ++i)
    EXPECT_FLOAT_EQ(bubble->upperRows[i]->GetPosition().y,
                    bubble->y - step * static_cast<float>(bubble->upperRows.size() - i));
  EXPECT_FLOAT_EQ(tag->y, bubble->y - step * static_cast<float>(bubble->upperRows.size() + 1));

  // A short line: one row again.
  tails().RegisterChatTail(10, "ok");
  FrameAndPasses();
  EXPECT_TRUE(Bubble(10)->upperRows.empty());
  EXPECT_EQ(Text(Bubble(10)->nameText), "ok");
  EXPECT_FLOAT_EQ(Tag(10)->y, Bubble(10)->y - step);
}

}  // namespace nerim::test::hud
