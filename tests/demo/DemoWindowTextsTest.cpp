// What the windows show of what the whole game brings last, in its pictures at 640x360 (the room's
// input-script session) and at 1280x720: the trade offered while something the player clicks stands
// where the trade window would open in the middle opens clear of the items window (or over the whole
// of it), the sixth item held shows in the items window, a line longer than the chat board comes
// back in rows within the board and within its bubble over the main character, and the board's lines
// keep under the items window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DemoItemsSight.h"
#include "DemoSession.h"
#include "Picture.h"

// Named after the file: the room's sources may be built as one.
namespace demo_window_texts_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::Picture;
using nerim::test::ReadPlace;
using nerim::test::Rgb;

struct Size {
  const char* name;
  const DemoSession& (*session)();
};
const Size kSizes[] = {
    {"640x360", &nerim::test::InputScriptSession},
    {"1280x720", &nerim::test::WideInputScriptSession},
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The items window's outline, the boards' slate blue; its slate back.
bool IsOutline(const Rgb& c) {
  return std::abs(c.r - 0x7F) <= 12 && std::abs(c.g - 0x93) <= 12 && std::abs(c.b - 0xB5) <= 12;
}
bool IsSlate(const Rgb& c) {
  return std::abs(c.r - 0x26) <= 4 && std::abs(c.g - 0x2E) <= 4 && std::abs(c.b - 0x3D) <= 4;
}
bool IsNotSlate(const Rgb& c) {
  return !IsSlate(c);
}
// White text: the chat board's and the bubbles' lines.
bool IsWhite(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 220;
}

// The trade comes once the story has ended; the input script has the camera turned until something the
// player clicks stands in the place where the trade window would open in the middle (on the small
// screen one stands there already). The window opens elsewhere: not over that point, and in its
// picture the items window's outline shows whole, or nowhere (under the trade's opaque back), never
// cut by the trade window's edge as it was when the trade window took the place under the status
// board whatever stood there.
TEST(DemoWindowTextsTest, TheTradeOfferedWhileTheMiddleIsTakenKeepsOffTheItemsWindow) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    const DemoSession& run = size.session();
    const int taken = LineOf(run, "Nerim demo: the input script sees (");
    ASSERT_GE(taken, 0) << run.logText;
    int px = 0, py = 0;
    Rect middle;
    ASSERT_TRUE(nerim::test::ReadLine(run, taken, "sees (", "sees (%d, %d) in the trade window's middle place at "
                                      "(%d, %d) %d x %d", &px, &py, &middle.x, &middle.y, &middle.width,
                                      &middle.height))
        << run.log[static_cast<size_t>(taken)];
    ASSERT_TRUE(middle.Holds(px, py));
    const int opens = LineOf(run, "Nerim demo: the trade window opens with Bekci at", taken);
    ASSERT_GT(opens, taken) << run.logText;
    Rect trade;
    ASSERT_TRUE(nerim::test::ReadLine(run, opens, " at (", " at (%d, %d), %d x %d", &trade.x, &trade.y,
                                      &trade.width, &trade.height))
        << run.log[static_cast<size_t>(opens)];
    EXPECT_FALSE(trade.Holds(px, py)) << "the trade window over what the player clicks";

    Rect items;
    ASSERT_TRUE(ReadPlace(run, "Nerim demo: the items window stands at", &items.x, &items.y, &items.width,
                          &items.height))
        << run.logText;
    Picture picture;
    ASSERT_TRUE(picture.Read(run.data.file("trade.png"))) << run.logText;
    // The items window's four edges, each pixel of them away from the trade window's own edges: drawn
    // where they stand outside the trade window, hidden inside it; never some of each.
    int outside = 0, drawn = 0, under = 0, hidden = 0;
    // An outline is drawn on the window's last row and column, or the next (dx, dy).
    const auto edge = [&](int x, int y, int dx = 0, int dy = 0) {
      const bool outline = IsOutline(picture.At(x, y)) || IsOutline(picture.At(x + dx, y + dy));
      if (x > trade.x + 1 && x < trade.x + trade.width - 2 && y > trade.y + 1 && y < trade.y + trade.height - 2) {
        ++under;
        hidden += outline ? 0 : 1;
      } else if (x < trade.x - 1 || x > trade.x + trade.width || y < trade.y - 1 || y > trade.y + trade.height) {
        ++outside;
        drawn += outline ? 1 : 0;
      }
    };
    for (int x = items.x; x < items.x + items.width; ++x) {
      edge(x, items.y);
      edge(x, items.y + items.height - 1, 0, 1);
    }
    for (int y = items.y; y < items.y + items.height; ++y) {
      edge(items.x, y);
      edge(items.x + items.width - 1, y, 1, 0);
    }
    const std::string where = "the trade window at (" + std::to_string(trade.x) + ", " + std::to_string(trade.y) +
                              ") " + std::to_string(trade.width) + " x " + std::to_string(trade.height) +
                              ", the items window at (" + std::to_string(items.x) + ", " +
                              std::to_string(items.y) + ") " + std::to_string(items.width) + " x " +
                              std::to_string(items.height);
    EXPECT_TRUE(under == 0 || outside == 0) << "the items window's edges " << under << " under the trade window, "
                                            << outside << " beside it; " << where;
    EXPECT_GE(drawn, outside * 9 / 10) << "the items window's edges beside the trade window; " << where;
    EXPECT_GE(hidden, under * 95 / 100) << "the items window reads through the trade window; " << where;
  }
}

// Six items held (the potion picked up, the merchant's sword bought twice, Elif's potion and the
// keeper's two): once the trade has brought the last, the items window turns to the page that holds it
// and shows it, in the first of its cells (with its name where the rows show names), the other cells of
// the page empty.
TEST(DemoWindowTextsTest, TheSixthItemShowsInTheItemsWindow) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    const DemoSession& run = size.session();
    const int seen = LineOf(run, "Nerim demo: the input script sees the trade end");
    ASSERT_GE(seen, 0) << run.logText;
    int listed = -1;
    for (int i = seen; i >= 0 && listed < 0; --i)
      if (run.log[static_cast<size_t>(i)].find("Nerim demo: the items window lists items ") != std::string::npos)
        listed = i;
    ASSERT_GE(listed, 0) << run.logText;
    EXPECT_NE(run.log[static_cast<size_t>(listed)].find("lists items 6 to 6 of 6: Demir zirh"), std::string::npos)
        << run.log[static_cast<size_t>(listed)];
    ASSERT_GT(LineOf(run, "Nerim demo: the input script asks for the picture items.png", seen), seen)
        << run.logText;

    Rect items;
    ASSERT_TRUE(ReadPlace(run, "Nerim demo: the items window stands at", &items.x, &items.y, &items.width,
                          &items.height))
        << run.logText;
    Picture picture;
    ASSERT_TRUE(picture.Read(run.data.file("items.png"))) << run.logText;
    // The cells: 32 pixels square, 8 in from the window's left under its 22-pixel title line, a row of
    // 34 each where the names show (the window 200 wide), else side by side 34 apart.
    const bool rows = items.width >= 200;
    const int cells = rows ? (items.height - 24) / 34 : 5;
    for (int cell = 0; cell < cells; ++cell) {
      SCOPED_TRACE(cell);
      const int x = items.x + 8 + (rows ? 0 : 34 * cell), y = items.y + 22 + (rows ? 34 * cell : 0);
      const int icon = picture.Count(x + 2, x + 30, y + 2, y + 30, IsNotSlate);
      if (cell == 0) {
        EXPECT_GE(icon, 28 * 28 / 3) << "the sixth item's icon at (" << x << ", " << y << ")";
      } else {
        EXPECT_EQ(icon, 0) << "an empty cell at (" << x << ", " << y << ")";
      }
    }
    if (rows) {
      EXPECT_GE(picture.Count(items.x + 48, items.x + items.width - 8, items.y + 22, items.y + 56, IsNotSlate),
                30)
          << "its name";
    }
  }
}

// The long line typed last: the edit line took it up to where it was full (no key after that), the
// board shows it in two rows or more, each within the board's width (nothing of it right of the
// board), and over the main character its bubble shows rows within the bubble's width, where the
// unbroken line would run far to either side (at 1280x720; on the small screen the board's lines stand
// over the bubble's foot).
TEST(DemoWindowTextsTest, ALongLineComesBackInRowsWithinTheChatBoardAndItsBubble) {
  const std::string kLongLine = "the wolves by the lake are hungry tonight so mind the path home and the hill";
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    const DemoSession& run = size.session();
    const int typed = LineOf(run, "Nerim demo: the input script types a long line");
    ASSERT_GE(typed, 0) << run.logText;
    int full = 0;
    ASSERT_TRUE(nerim::test::ReadLine(run, LineOf(run, "Nerim demo: the edit line is full at", typed), "full at",
                                      "full at %d characters", &full))
        << run.logText;
    ASSERT_GT(full, 10);
    ASSERT_LT(full, static_cast<int>(kLongLine.size()));
    const int says = LineOf(run, "Nerim demo: says ", typed);
    ASSERT_GE(says, 0) << run.logText;
    const std::string& said = run.log[static_cast<size_t>(says)];
    EXPECT_EQ(said.substr(said.find("says ") + 5), kLongLine.substr(0, static_cast<size_t>(full)))
        << "what the edit line took, and no key after it was full";

    const int seen = LineOf(run, "Nerim demo: the input script sees the long line come back in ", typed);
    int rows = 0, step = 0, bottom = 0, feetX = 0, feetY = 0, tagX = 0, tagY = 0;
    ASSERT_TRUE(nerim::test::ReadLine(run, seen, "come back in ",
                                      "come back in %d rows on the chat board, a line of %d up to y %d; the main "
                                      "character's feet at (%d, %d), its tag at (%d, %d)",
                                      &rows, &step, &bottom, &feetX, &feetY, &tagX, &tagY))
        << run.logText;
    EXPECT_GE(rows, 2);
    Rect board;
    ASSERT_TRUE(ReadPlace(run, "Nerim demo: the chat board stands at", &board.x, &board.y, &board.width,
                          &board.height))
        << run.logText;
    // Right of the board: the world up to the whisper box, where the small screen's box begins.
    Rect box;
    ASSERT_TRUE(ReadPlace(run, "Nerim demo: the whisper box stands at", &box.x, &box.y, &box.width, &box.height))
        << run.logText;
    const int past = std::min(board.x + board.width + 160, box.x - 2);
    ASSERT_GT(past, board.x + board.width + 20);
    Picture picture;
    ASSERT_TRUE(picture.Read(run.data.file("longline.png"))) << run.logText;
    const int top = bottom - rows * step;
    for (int row = 0; row < rows; ++row) {
      SCOPED_TRACE(row);
      const int y0 = top + row * step, y1 = y0 + step;
      EXPECT_GE(picture.Count(board.x, board.x + board.width, y0, y1, IsWhite), 40) << "the row on the board";
      EXPECT_LT(picture.Count(board.x + board.width + 2, past, y0, y1, IsWhite), 10)
          << "the row past the board's right edge at " << board.x + board.width;
    }
    if (picture.width() < 1280) continue;
    // The bubble's rows: the last at the tag's point, the one above it over that point.
    const int above = picture.Count(tagX - 140, tagX + 140, tagY - 20, tagY + 2, IsWhite);
    const int last = picture.Count(tagX - 140, tagX + 140, tagY + 4, tagY + 26, IsWhite);
    EXPECT_GE(above, 30) << "the bubble's upper row over (" << tagX << ", " << tagY << ")";
    EXPECT_GE(last, 15) << "the bubble's last row at (" << tagX << ", " << tagY << ")";
    const int beside = picture.Count(tagX - 260, tagX - 140, tagY - 20, tagY + 26, IsWhite) +
                       picture.Count(tagX + 140, tagX + 260, tagY - 20, tagY + 26, IsWhite);
    EXPECT_LT(beside, 10) << "the bubble wider than its width";
  }
}

// The chat board shows its five newest lines at most: the lines typed one after another, the long
// line's rows after them, keep its back under the items window's foot, where a board that kept every
// line still fading grew up over the items window's icons and names.
TEST(DemoWindowTextsTest, TheChatBoardsLinesKeepUnderTheItemsWindow) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    const DemoSession& run = size.session();
    Rect items;
    ASSERT_TRUE(ReadPlace(run, "Nerim demo: the items window stands at", &items.x, &items.y, &items.width,
                          &items.height))
        << run.logText;
    const char* const kBoard = "Nerim demo: the chat board's lines stand at";
    int places = 0, tallest = 0;
    for (int line = LineOf(run, kBoard); line >= 0; line = LineOf(run, kBoard, line + 1)) {
      Rect board;
      ASSERT_TRUE(nerim::test::ReadLine(run, line, " at (", " at (%d, %d) %d x %d", &board.x, &board.y,
                                        &board.width, &board.height))
          << run.log[static_cast<size_t>(line)];
      ++places;
      tallest = std::max(tallest, board.height);
      EXPECT_GE(board.y, items.y + items.height) << run.log[static_cast<size_t>(line)];
    }
    EXPECT_GT(places, 5) << "the board's lines placed as lines came";
    EXPECT_GE(tallest, 4 * 24) << "a burst of lines";
  }
}

}  // namespace demo_window_texts_test
