#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TextTag.h"
#include "Util.h"

namespace {

int Len(const std::wstring& s) { return static_cast<int>(s.size()); }

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// A coloured run "|cFFFF0000abc|r" between x and y: x at 0, the tag at 1, a b c at 11..13, "|r" at 14, y at 16.
const std::wstring kRun = L"x|cFFFF0000abc|ry";

TEST(TextTagTest, ClassifiesTheTagAtTheStart) {
  struct Case {
    std::wstring text;
    int length;  // -1: the whole text
    int kind;
    int tagLength;
    std::wstring colour;
  };
  const Case kCases[] = {
      {L"|cFFFF0000abc", -1, TEXT_TAG_COLOR, 10, L"FFFF0000"},
      {L"|cFFFF0000", -1, TEXT_TAG_COLOR, 10, L"FFFF0000"},
      {L"|cFF", -1, TEXT_TAG_PLAIN, 1, L"unchanged"},          // fewer than 10 elements left
      {L"|cFFFF0000abc", 9, TEXT_TAG_PLAIN, 1, L"unchanged"},  // the length, not the terminator, counts
      {L"||x", -1, TEXT_TAG_TAG, 2, L"unchanged"},
      {L"|Hitem:1", -1, TEXT_TAG_HYPERLINK_START, 2, L"unchanged"},
      {L"|h[x]", -1, TEXT_TAG_HYPERLINK_END, 2, L"unchanged"},
      {L"|r", -1, TEXT_TAG_RESTORE_COLOR, 2, L"unchanged"},
      {L"|Eemoji", -1, TEXT_TAG_EMOJI_START, 2, L"unchanged"},
      {L"|e", -1, TEXT_TAG_EMOJI_END, 2, L"unchanged"},
      {L"|x", -1, TEXT_TAG_PLAIN, 1, L"unchanged"},
      {L"||", 1, TEXT_TAG_PLAIN, 1, L"unchanged"},  // a bar that ends the text
      {L"a|r", -1, TEXT_TAG_PLAIN, 1, L"unchanged"},
      {L"", 0, TEXT_TAG_PLAIN, 1, L"unchanged"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.text));
    int tagLength = -5;
    std::wstring colour = L"unchanged";
    const int length = c.length < 0 ? Len(c.text) : c.length;
    EXPECT_EQ(GetTextTag(c.text.c_str(), length, tagLength, colour), c.kind);
    EXPECT_EQ(tagLength, c.tagLength);
    EXPECT_EQ(colour, c.colour);
  }
}

TEST(TextTagTest, VisibleTextAndItsLength) {
  struct Case {
    std::wstring text;
    std::wstring visible;
  };
  const Case kCases[] = {
      {L"||", L"|"},
      {L"|cFFFF0000abc|r", L"abc"},
      {L"|Hitem:123:0|h[Sword]|h", L"[Sword]"},
      {L"|cFF00FF00|Hitem:1|h[Sword]|h|r!", L"[Sword]!"},
      {L"a|Eicon/smile.png|eb", L"ab"},
      {kRun, L"xabcy"},
      {L"a|xb", L"a|xb"},    // unknown letter: the bar is plain
      {L"|cFF", L"|cFF"},    // short colour tag: plain
      {L"|||", L"||"},       // escaped bar, then a bar that ends the text
      {L"a|", L"a|"},
      {L"|Hnever closed", L""},
      {L"plain text", L"plain text"},
      {L"", L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(GetTextTagOutputString(c.text.c_str(), Len(c.text)), c.visible);
    EXPECT_EQ(GetTextTagOutputLen(c.text.c_str(), Len(c.text)), Len(c.visible));
  }
  // Only the given length is read.
  const std::wstring text = L"ab|cFFFF0000cd|r";
  EXPECT_EQ(GetTextTagOutputString(text.c_str(), 3), L"ab|");
  EXPECT_EQ(GetTextTagOutputLen(text.c_str(), 3), 3);
}

TEST(TextTagTest, RenderPositionMapsToTheTaggedText) {
  struct Case {
    std::wstring text;
    std::vector<int> internal;  // for visible positions 0, 1, 2, ...
  };
  const Case kCases[] = {
      // Inside a run every character answers the run's colour tag.
      {kRun, {0, 1, 1, 1, 16}},
      // Hidden payload: the label starts at index 6.
      {L"a|Hp|h[b]|h", {0, 6, 7, 8}},
      // An escaped bar is one character at its first bar.
      {L"||x", {0, 2}},
      {L"abc", {0, 1, 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.text));
    for (size_t pos = 0; pos < c.internal.size(); ++pos)
      EXPECT_EQ(GetTextTagInternalPosFromRenderPos(c.text.c_str(), Len(c.text), static_cast<int>(pos)),
                c.internal[pos])
          << "visible position " << pos;
    // At or past the visible end: the last visible character's answer.
    const int visible = GetTextTagOutputLen(c.text.c_str(), Len(c.text));
    EXPECT_EQ(GetTextTagInternalPosFromRenderPos(c.text.c_str(), Len(c.text), visible), c.internal.back());
    EXPECT_EQ(GetTextTagInternalPosFromRenderPos(c.text.c_str(), Len(c.text), 1000), c.internal.back());
  }
  EXPECT_EQ(GetTextTagInternalPosFromRenderPos(L"", 0, 0), 0);
  EXPECT_EQ(GetTextTagInternalPosFromRenderPos(L"|Hhidden", 8, 3), 0);  // nothing visible
}

// Runs under a given default code page and puts the previous one back.
class TextTagCursorTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = GetDefaultCodePage(); }
  void TearDown() override { SetDefaultCodePage(previous_); }

 private:
  UINT previous_ = 0;
};

struct CursorCase {
  std::wstring text;
  int cursor;
  int expected;
};

// Start: text points before the cursor, n is the cursor.
void CheckStart(const CursorCase& c) {
  SCOPED_TRACE(Narrow(c.text) + " cursor " + std::to_string(c.cursor));
  const wchar_t* at = c.text.c_str() + c.cursor - 1;
  EXPECT_EQ(FindColorTagStartPosition(at, c.cursor), c.expected);
}

// End: text points at the cursor, n is what follows.
void CheckEnd(const CursorCase& c) {
  SCOPED_TRACE(Narrow(c.text) + " cursor " + std::to_string(c.cursor));
  EXPECT_EQ(FindColorTagEndPosition(c.text.c_str() + c.cursor, Len(c.text) - c.cursor), c.expected);
}

TEST_F(TextTagCursorTest, ColourRunsAreOneStepForTheCursor) {
  SetDefaultCodePage(1254);
  const CursorCase kStart[] = {
      {L"ab", 1, 0},
      {L"ab", 2, 0},
      {L"a||", 3, 1},  // an escaped bar: both bars at once
      {L"ar", 2, 0},
      {L"||r", 3, 1},  // the bar before the letter is escaped
      {L"|r", 2, 2},   // short texts: back to the start
      {L"x|r", 3, 3},
      {L"xx|r", 4, 4},  // no run start: back to the start
      {L"|cFFFF0000abc|r", 15, 14},
      {L"ab|cFFFF0000abc|r", 17, 14},
      {L"|cAAAAAAAAx|r|cBBBBBBBBy|r", 26, 12},  // only the nearer run
      {kRun, 16, 14},
  };
  for (const CursorCase& c : kStart) CheckStart(c);

  const CursorCase kEnd[] = {
      {L"a", 0, 0},
      {L"||", 0, 1},
      {L"|a", 0, 0},
      {L"||x", 0, 1},
      {L"a|cFFFF0000abc|r", 0, 0},
      {L"|cFFFF0000abc|r", 0, 14},
      {L"|cFFFF0000abc|rz", 0, 14},
      {L"|cFFFF0000abc", 0, 0},  // no run end
      {L"||cx", 0, 1},
      {L"|x|r", 0, 0},
      {kRun, 1, 14},
  };
  for (const CursorCase& c : kEnd) CheckEnd(c);
}

TEST_F(TextTagCursorTest, CursorWalksOverARunAsTheInputBufferMovesIt) {
  SetDefaultCodePage(1254);
  const wchar_t* text = kRun.c_str();
  const int length = Len(kRun);
  std::vector<int> right{0};
  for (int cursor = 0; cursor < length;) {
    const int n = FindColorTagEndPosition(text + cursor, length - cursor);
    cursor = n > 0 ? std::min(length, cursor + n + 1) : cursor + 1;
    right.push_back(cursor);
  }
  EXPECT_EQ(right, (std::vector<int>{0, 1, 16, 17}));

  std::vector<int> left{length};
  for (int cursor = length; cursor > 0;) {
    const int n = FindColorTagStartPosition(text + cursor - 1, cursor);
    cursor = n > 0 ? std::max(0, cursor - n - 1) : cursor - 1;
    left.push_back(cursor);
  }
  EXPECT_EQ(left, (std::vector<int>{17, 16, 1, 0}));
}

TEST_F(TextTagCursorTest, ArabicRunsAreDelimitedByLinkEnds) {
  SetDefaultCodePage(1256);
  // "|hab|h": the run letters are h at both ends.
  CheckStart({L"|hab|h", 6, 5});
  CheckEnd({L"|hab|h", 0, 5});
  CheckStart({L"xy|hab|h", 8, 5});
  // Colour tags are no runs here.
  CheckStart({L"|cFFFF0000abc|r", 15, 0});
  CheckEnd({L"|cFFFF0000abc|r", 0, 0});
  // Escaped bars still go together.
  CheckStart({L"a||", 3, 1});
  CheckEnd({L"||x", 0, 1});
}

}  // namespace
