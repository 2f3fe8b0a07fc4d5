// What the player sees in the input-script session (640x360), each picture taken on the event it
// shows: the trade window's buttons with their outlines and no stray box at the screen's corner; the
// potion bought in Elif's window in the items window, the player's yang on the status board changing
// with each purchase, one word for the money everywhere; the items window whole on the screen and clear
// of the edit line; the player's own talk line on the chat board
// with its name before it, as the whisper box shows the player's whisper; the keeper's bubble clear of
// the merchant's tag and of the main character's while they talk, and the main character's tag clear
// of the wolf's and the stray dog's in the view from the start; the items window whole on the screen,
// off the chat board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

#include "DemoItemsSight.h"
#include "DemoSession.h"
#include "Picture.h"
#include "writers/HudArtwork.h"

// Named after the file: the room's sources may be built as one.
namespace demo_sights_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::Picture;
using nerim::test::ReadLine;
using nerim::test::Rgb;

// White text drawn over the world, and the same white or, should a window's slate stand over it, grey,
// lighter than the slate over the grass.
bool IsWhiteText(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 200;
}
bool IsGreyText(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 75 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 25;
}
// A board's own small white text, its strokes blended with the slate.
bool IsBoardText(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 140 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 25;
}

// The first and the last column of [x0, x1) with is() in one of rows [y0, y1); {-1, -1} without.
std::pair<int, int> Columns(const Picture& picture, int x0, int x1, int y0, int y1, bool (*is)(const Rgb&)) {
  std::pair<int, int> span{-1, -1};
  for (int x = std::max(0, x0); x < std::min(picture.width(), x1); ++x)
    if (picture.Count(x, x + 1, y0, y1, is) > 0) span = {span.first < 0 ? x : span.first, x};
  return span;
}

// The picture an input-script step asked for.
void ReadStepPicture(const DemoSession& run, const std::string& name, Picture* picture) {
  ASSERT_GE(LineOf(run, "Nerim demo: the input script asks for the picture " + name), 0) << run.logText;
  ASSERT_TRUE(picture->Read(run.data.file(name))) << run.logText;
}

class DemoSightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const DemoSession& run = nerim::test::InputScriptSession();
    ASSERT_TRUE(run.serversStarted);
    ASSERT_TRUE(run.client.exited) << run.logText;
  }
  const DemoSession& run() const { return nerim::test::InputScriptSession(); }
};

// The boards' outline colour (0xFF7F93B5).
constexpr uint32_t kOutline = 0x7F93B5;

// The trade window's picture (the keeper's offer accepted): Accept and Cancel each in its outline (the
// outline's two long edges, 80 pixels each, and its ends), and nothing of that outline at the screen's
// top left corner, over the status board, where a box whose place was never worked out stands.
TEST_F(DemoSightsTest, TheTradeButtonsHaveTheirOutlinesAndNoBoxStandsAtTheCorner) {
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(ReadLine(run(), LineOf(run(), "Nerim demo: the trade window opens with Bekci at"), " at ",
                       " at (%d, %d), %d x %d", &x, &y, &width, &height))
      << run().logText;
  Picture trade;
  ASSERT_TRUE(trade.Read(run().data.file("trade.png"))) << run().logText;
  // The buttons: 80 x 17, their tops 23 above the window's foot, 6 either side of its middle.
  const int top = y + height - 23;
  for (const int left : {x + width / 2 - 86, x + width / 2 + 6}) {
    SCOPED_TRACE(left);
    EXPECT_GE(trade.CountColour(left - 1, left + 82, top - 1, top + 2, kOutline), 78) << "its top edge";
    EXPECT_GE(trade.CountColour(left - 1, left + 82, top + 15, top + 19, kOutline), 78) << "its bottom edge";
    EXPECT_EQ(trade.CountColour(left + 3, left + 77, top + 3, top + 14, kOutline), 0) << "inside";
  }
  EXPECT_EQ(trade.CountColour(0, 100, 0, 2, kOutline) + trade.CountColour(0, 2, 0, 24, kOutline), 0)
      << "a box at the corner";
}

// The potion bought in Elif's window comes into the items window's next cell; the status board shows
// the player's yang from the start and the changes: the merchant's two swords, Elif's potion, the
// trade's yang. Every price and amount the windows show says yang, and nothing says gold.
TEST_F(DemoSightsTest, ThePotionBoughtFromElifShowsAndTheStatusBoardShowsTheYang) {
  int at = -1;
  for (const char* line : {
           "Nerim demo: the status board shows 12345 yang",
           "Nerim demo: the shop's tab 0 lists Uzun kilic  x1  500 yang, Avci yayi  x1  800 yang",
           "Nerim demo: the items window shows cell 1: Uzun kilic",
           // The second sword comes a few frames after the first: the board may show both at once, and
           // before the items window shows the second (below).
           "Nerim demo: the status board shows 11345 yang",
           "Nerim demo: the input script sees Elif's guest shop window list Uzun kilic for 1500 yang, Demir "
           "zirh "
           "for 3000 yang, Kirmizi iksir for 4500 yang",
           "Nerim demo: buying item 902 (Kirmizi iksir for 4500 yang)",
           "Nerim demo: the items window shows cell 3: Kirmizi iksir",
           "Nerim demo: the status board shows 6845 yang",
           "Nerim demo: the input script sees Baran's auction window read Ceren bids 2800 yang; Average 2700 "
           "yang",
           "Nerim demo: the trade window shows theirs: Uzun kilic, Demir zirh, 250000 yang, accepted",
           "Nerim demo: the status board shows 256845 yang",
       }) {
    const int next = LineOf(run(), line, at + 1);
    ASSERT_GT(next, at) << line << "\n" << run().logText;
    at = next;
  }
  const int first = LineOf(run(), "Nerim demo: the items window shows cell 1: Uzun kilic");
  EXPECT_GT(LineOf(run(), "Nerim demo: the items window shows cell 2: Uzun kilic", first), first) << run().logText;
  // Each change shown once, the one the servers made.
  EXPECT_EQ(LineOf(run(), "Nerim demo: the status board shows", LineOf(run(), "shows 256845 yang") + 1), -1)
      << run().logText;
  for (const std::string& line : run().log) {
    if (line.rfind("Nerim demo:", 0) == 0) {
      EXPECT_EQ(line.find("gold"), std::string::npos) << line;
    }
  }

  // The yang in the picture of the sale: light text at the right end of the status board's HP line,
  // where the HP's own text never reaches.
  Picture sale;
  ASSERT_TRUE(sale.Read(run().data.file("sale.png"))) << run().logText;
  EXPECT_GE(sale.Count(150, 224, 28, 46, IsBoardText), 20) << "the yang on the status board";
}

// The items window (the potion picked up early) stands whole on the screen, its foot above the edit
// line: what is typed there shows, and a click on the edit line reaches it, not the items window.
TEST_F(DemoSightsTest, TheItemsWindowStandsOnTheScreenClearOfTheEditLine) {
  int x = 0, y = 0, width = 0, height = 0, editX = 0, editY = 0, editWidth = 0, editHeight = 0;
  ASSERT_TRUE(ReadLine(run(), LineOf(run(), "Nerim demo: the items window stands at"), "stands at",
                       "stands at (%d, %d) %d x %d", &x, &y, &width, &height))
      << run().logText;
  ASSERT_TRUE(ReadLine(run(), LineOf(run(), "Nerim demo: the edit line stands at"), "stands at",
                       "stands at (%d, %d) %d x %d", &editX, &editY, &editWidth, &editHeight))
      << run().logText;
  // Both on the left: the window's columns run over the edit line's.
  ASSERT_LT(x, editX + editWidth);
  ASSERT_GT(x + width, editX);
  EXPECT_GE(y, 0);
  EXPECT_LE(y + height, 360) << "the items window's foot off the screen";
  EXPECT_LE(y + height, editY) << "the items window over the edit line";
}

// The player's own talk line as the board shows it starts with its name: in the frame in which the
// servers' echo of "Hello!" arrives, the board's newest line reads as wide as the whisper box's
// "Aylin : Hello!" (the player's whisper to Elif, which the box shows with its name, in the same font),
// not as the bare text.
TEST_F(DemoSightsTest, ThePlayersOwnTalkLineOnTheBoardStartsWithItsName) {
  int step = 0, bottom = 0;
  ASSERT_TRUE(ReadLine(run(), LineOf(run(), "Nerim demo: the input script sees the chat board hold"),
                       "the newest", "the newest a line of %d up to y %d", &step, &bottom))
      << run().logText;
  Picture talk;
  ASSERT_NO_FATAL_FAILURE(ReadStepPicture(run(), "talk.png", &talk));
  // The line's text, right of its empire and country flags (coloured, not grey).
  const auto [first, last] = Columns(talk, 8, talk.width() / 2, bottom - step, bottom, IsGreyText);
  ASSERT_GE(first, 0) << "the echo on the board";

  // Elif's conversation in the whisper box once she has spoken: her lines with her flag, the player's
  // whisper without one.
  int bx = 0, by = 0, bw = 0, bh = 0;
  ASSERT_TRUE(ReadLine(run(), LineOf(run(), "Nerim demo: the whisper box stands at"), "stands at",
                       "stands at (%d, %d) %d x %d", &bx, &by, &bw, &bh))
      << run().logText;
  Picture voice;
  ASSERT_NO_FATAL_FAILURE(ReadStepPicture(run(), "voice.png", &voice));
  const uint32_t flag = nerim::test::CountryFlagColour("tr");
  int own = -1, ownFirst = -1, ownLast = -1;
  for (int y = by; y < by + bh;) {
    if (voice.Count(bx, bx + bw, y, y + 1, IsWhiteText) == 0) {
      ++y;
      continue;
    }
    int end = y;
    while (end < by + bh && voice.Count(bx, bx + bw, end, end + 1, IsWhiteText) > 0) ++end;
    if (voice.CountColour(bx, bx + bw, y, end, flag) == 0) {
      EXPECT_EQ(own, -1) << "one line of the player's";
      own = y;
      std::tie(ownFirst, ownLast) = Columns(voice, bx, bx + bw, y, end, IsWhiteText);
    }
    y = end;
  }
  ASSERT_GE(own, 0) << "the player's whisper in Elif's box";
  EXPECT_NEAR(last - first, ownLast - ownFirst, 3)
      << "the board's line from " << first << " to " << last << ", the box's \"Aylin : Hello!\" from "
      << ownFirst << " to " << ownLast;
}

// The tags' script names the first frame in which both places of a pair show and each time they come
// to overlap: the keeper's bubble's place (where it shows whenever the keeper speaks) and the
// merchant's tag showed together and never overlapped; in the
// view from the start the main character's tag stood clear of the wolf's and of the stray dog's on its
// patrol; while the player stood by the keeper to talk, its tag stood clear of the keeper's bubble.
TEST_F(DemoSightsTest, TheTagsAndTheKeepersBubbleStandClear) {
  for (const char* pair :
       {"the keeper's bubble and the merchant's tag", "the main character's tag and the wolf's",
        "the stray dog's tag and the main character's", "the keeper's bubble and the main character's tag"}) {
    SCOPED_TRACE(pair);
    EXPECT_GE(LineOf(run(), std::string("Nerim demo: ") + pair + " both show"), 0) << run().logText;
    EXPECT_EQ(LineOf(run(), std::string("Nerim demo: ") + pair + " overlap"), -1) << run().logText;
  }
}

// On the small screen the items window (the potion picked up) stands whole, clear of the chat board,
// whose newest line shows white beside it (the same at 1024x768: DemoWalkTest.cpp).
TEST_F(DemoSightsTest, TheItemsWindowStandsWholeOnTheScreenOffTheChatBoard) {
  Picture talk;
  ASSERT_NO_FATAL_FAILURE(ReadStepPicture(run(), "talk.png", &talk));
  nerim::test::ExpectItemsWindowClearOfTheChatBoard(run(), talk);
}

}  // namespace demo_sights_test
