// What the player sees of the demo's items window beside the chat board, checked in a picture of the
// input script's step that shows the chat board's newest line ("talk.png": the potion picked up, the
// items window showing), at any screen size.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DemoSession.h"
#include "Picture.h"

namespace nerim::test {

// The numbers of the first log line holding text, read with format after it; false without them.
inline bool ReadPlace(const DemoSession& run, const std::string& text, int* x, int* y, int* width,
                      int* height) {
  const int line = LineOf(run, text);
  if (line < 0) return false;
  const std::string& found = run.log[static_cast<size_t>(line)];
  return std::sscanf(found.c_str() + found.find(text) + text.size(), " (%d, %d) %d x %d", x, y, width,
                     height) == 4;
}

// The pixels of [x0, x1) x [y0, y1) within 12 of each channel of the boards' outline (0xFF7F93B5).
inline int CountOutline(const Picture& picture, int x0, int x1, int y0, int y1) {
  int count = 0;
  for (int y = std::max(0, y0); y < std::min(picture.height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(picture.width(), x1); ++x) {
      const Rgb c = picture.At(x, y);
      count += std::abs(c.r - 0x7F) <= 12 && std::abs(c.g - 0x93) <= 12 && std::abs(c.b - 0xB5) <= 12 ? 1 : 0;
    }
  return count;
}

// The items window stands where its log line says, its outline's four edges whole in the picture (a
// window running off the screen loses its foot); its place is clear of the chat board's; and the
// board's newest line shows white, under no window's slate.
inline void ExpectItemsWindowClearOfTheChatBoard(const DemoSession& run, const Picture& talk) {
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(ReadPlace(run, "Nerim demo: the items window stands at", &x, &y, &width, &height))
      << run.logText;
  int boardX = 0, boardY = 0, boardWidth = 0, boardHeight = 0;
  ASSERT_TRUE(
      ReadPlace(run, "Nerim demo: the chat board stands at", &boardX, &boardY, &boardWidth, &boardHeight))
      << run.logText;
  SCOPED_TRACE(::testing::Message() << "the items window at (" << x << ", " << y << ") " << width << " x "
                                    << height << ", the chat board at (" << boardX << ", " << boardY << ") "
                                    << boardWidth << " x " << boardHeight << ", the picture " << talk.width()
                                    << " x " << talk.height());

  // The outline is drawn on the window's last row and column, or the next.
  EXPECT_GE(CountOutline(talk, x, x + width, y, y + 1), width * 9 / 10) << "its top edge";
  EXPECT_GE(CountOutline(talk, x, x + width, y + height - 1, y + height + 1), width * 9 / 10) << "its foot";
  EXPECT_GE(CountOutline(talk, x, x + 1, y, y + height), height * 9 / 10) << "its left edge";
  EXPECT_GE(CountOutline(talk, x + width - 1, x + width + 1, y, y + height), height * 9 / 10)
      << "its right edge";

  const bool apart =
      y + height <= boardY || boardY + boardHeight <= y || x + width <= boardX || boardX + boardWidth <= x;
  EXPECT_TRUE(apart) << "the items window over the chat board";

  int step = 0, bottom = 0;
  const int echo = LineOf(run, "Nerim demo: the input script sees the chat board hold");
  ASSERT_GE(echo, 0) << run.logText;
  const std::string& line = run.log[static_cast<size_t>(echo)];
  ASSERT_EQ(std::sscanf(line.c_str() + line.find("the newest"), "the newest a line of %d up to y %d", &step,
                        &bottom),
            2)
      << line;
  const int white = talk.Count(boardX, boardX + boardWidth, bottom - step, bottom, [](const Rgb& c) {
    return std::min({c.r, c.g, c.b}) >= 200;
  });
  EXPECT_GE(white, 40) << "the board's newest line, white";
}

// The trade window opens clear of the items window, or over the whole of it: no part of the items
// window's texts shows beside the trade's (both places as the log gives them).
inline void ExpectTradeClearOfTheItemsWindow(const DemoSession& run) {
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(ReadPlace(run, "Nerim demo: the items window stands at", &x, &y, &width, &height))
      << run.logText;
  const int opens = LineOf(run, "Nerim demo: the trade window opens with Bekci at");
  ASSERT_GE(opens, 0) << run.logText;
  const std::string& line = run.log[static_cast<size_t>(opens)];
  int tx = 0, ty = 0, tw = 0, th = 0;
  ASSERT_EQ(std::sscanf(line.c_str() + line.find(" at ("), " at (%d, %d), %d x %d", &tx, &ty, &tw, &th), 4)
      << line;
  const bool apart = tx + tw <= x || x + width <= tx || ty + th <= y || y + height <= ty;
  const bool whole = tx <= x && ty <= y && x + width <= tx + tw && y + height <= ty + th;
  EXPECT_TRUE(apart || whole) << "the trade window at (" << tx << ", " << ty << ") " << tw << " x " << th
                              << " over part of the items window at (" << x << ", " << y << ") " << width
                              << " x " << height;
}

}  // namespace nerim::test
