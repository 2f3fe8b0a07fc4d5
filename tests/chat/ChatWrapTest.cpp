// The chat model's wrap width: a line wider than it goes into the history as rows broken between
// words, each within the width (a word wider than the width alone on its row), the flags on the first
// row only; without a width (and after Destroy) a line is one row, however wide.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ChatWorld.h"

namespace nerim::test::chat {
namespace {

using Texts = std::vector<std::string>;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

int Width(const CPythonChat::SChatLine& line) {
  int width = 0;
  line.Instance.GetTextSize(&width, nullptr);
  return width;
}

TEST_F(ChatTest, ALineWiderThanTheWrapWidthGoesIntoTheHistoryAsRowsBrokenBetweenWords) {
  struct Case {
    const char* name;
    int width;
    const char* text;
    size_t rows;  // 0: more than one
  };
  const std::string longLine = "Aylin : the wolves by the lake are hungry tonight, mind the path home";
  const Case kCases[] = {
      {"no width", 0, longLine.c_str(), 1},
      {"a line within the width", 2000, longLine.c_str(), 1},
      {"a long line", 150, longLine.c_str(), 0},
      {"a word wider than the width", 20, "Supercalifragilistic ok", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    chat().Destroy();
    chat().CreateChatSet(0);
    chat().SetWrapWidth(c.width);
    chat().AppendChat(CPythonChat::CHAT_TYPE_TALKING, c.text, 0, 0, "");
    const Texts rows = History();
    if (c.rows)
      EXPECT_EQ(rows.size(), c.rows);
    else
      EXPECT_GT(rows.size(), 1u);
    // The rows hold the words as they came, whole and in order.
    std::vector<std::string> words;
    for (const std::string& row : rows)
      for (const std::string& word : Words(row)) words.push_back(word);
    EXPECT_EQ(words, Words(c.text));
    if (c.width > 0 && rows.size() > 1) {
      for (size_t i = 0; i < rows.size(); ++i) {
        if (Words(rows[i]).size() > 1) EXPECT_LE(Width(Line(i)), c.width) << rows[i];
        EXPECT_EQ(Line(i).pEmpireFlag, nullptr);
      }
    }
    // Each row is shown on the set as a line of its own.
    EXPECT_EQ(Shown(0), rows);
  }
}

TEST_F(ChatTest, DestroyForgetsTheWrapWidth) {
  chat().SetWrapWidth(120);
  chat().Destroy();
  EXPECT_EQ(chat().GetWrapWidth(), 0);
  chat().SetWrapWidth(-5);
  EXPECT_EQ(chat().GetWrapWidth(), 0);
}

}  // namespace
}  // namespace nerim::test::chat
