// The chat log closes with a click as well as with L (a player without keys has no L): its "[ close ]"
// line stands at the log's top right, inside its panel, in the picture of the opened log; the input
// script's click on it closes the log, and L then opens and closes it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "DemoSession.h"
#include "Picture.h"

// Named after the file: the room's sources may be built as one.
namespace demo_chat_log_close_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::Picture;
using nerim::test::Rgb;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The rectangle "at (x, y) w x h" in the first log line holding text, or false.
bool RectOf(const DemoSession& run, const std::string& text, Rect* rect) {
  const int line = LineOf(run, text);
  if (line < 0) return false;
  const std::string& found = run.log[static_cast<size_t>(line)];
  return std::sscanf(found.c_str() + found.find(text) + text.size(), " at (%d, %d) %d x %d", &rect->x,
                     &rect->y, &rect->width, &rect->height) == 4;
}

// The close line's bar, a lighter blue than the log's slate.
bool IsCloseBar(const Rgb& c) {
  return c.r >= 54 && c.r <= 74 && c.g >= 70 && c.g <= 90 && c.b >= 102 && c.b <= 122;
}
bool IsLightText(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 150;
}

TEST(DemoChatLogCloseTest, AClickOnTheLogsCloseLineClosesIt) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  ASSERT_TRUE(run.client.exited) << run.logText;
  Rect log, close;
  ASSERT_TRUE(RectOf(run, "Nerim demo: the chat log stands", &log)) << run.logText;
  ASSERT_TRUE(RectOf(run, "Nerim demo: the chat log's close line stands", &close)) << run.logText;
  // Inside the panel, at its top right.
  EXPECT_GE(close.x, log.x + log.width / 2);
  EXPECT_LE(close.x + close.width, log.x + log.width);
  EXPECT_GE(close.y, log.y);
  EXPECT_LE(close.y + close.height, log.y + log.height / 2);

  // Shown with the opened log: its bar and its text.
  const int asked = LineOf(run, "Nerim demo: the input script asks for the picture chatlog.png");
  ASSERT_GE(asked, 0) << run.logText;
  Picture picture;
  ASSERT_TRUE(picture.Read(run.data.file("chatlog.png"))) << run.logText;
  const int x1 = close.x + close.width, y1 = close.y + close.height;
  EXPECT_GT(picture.Count(close.x, x1, close.y, y1, IsCloseBar), close.width * close.height / 3) << "the bar";
  EXPECT_GE(picture.Count(close.x, x1, close.y, y1, IsLightText), 20) << "its text";

  // The click closes the log; then L opens it and closes it again.
  const int clicked = LineOf(run, "Nerim demo: the input script clicks the chat log's close line", asked);
  ASSERT_GT(clicked, asked) << run.logText;
  const int closes = LineOf(run, "Nerim demo: the chat log closes", clicked);
  EXPECT_GT(closes, clicked) << run.logText;
  const int seen =
      LineOf(run, "Nerim demo: the input script sees the chat log closed by its close line", clicked);
  EXPECT_GT(seen, closes) << run.logText;
  const int opened = LineOf(run, "Nerim demo: the chat log opens", seen);
  EXPECT_GT(opened, seen) << "L opens it again\n" << run.logText;
  EXPECT_GT(LineOf(run, "Nerim demo: the chat log closes", opened), opened) << "and closes it\n"
                                                                            << run.logText;
}

}  // namespace demo_chat_log_close_test
