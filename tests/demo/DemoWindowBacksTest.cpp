// What lies under the demo's windows does not read through them, and their texts keep off each other,
// in the whole game's pictures at 640x360 (the room's input-script session) and at 1280x720: the
// whisper box and the items window stand on opaque backs (the world's tags and bubbles pass under
// them), the trade window and the chat log open clear of the items window or over the whole of it, and
// the chat log's close line stands on a line of its own over the log's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DemoItemsSight.h"
#include "DemoSession.h"
#include "Picture.h"

// Named after the file: the room's sources may be built as one.
namespace demo_window_backs_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::Picture;
using nerim::test::ReadPlace;
using nerim::test::Rgb;

// The windows' slate (0x262E3D) and the whisper box's title line over its lines.
constexpr int kSlate[3] = {0x26, 0x2E, 0x3D};
constexpr int kBoxTitle = 18;

bool IsSlate(const Rgb& c) {
  return std::abs(c.r - kSlate[0]) <= 4 && std::abs(c.g - kSlate[1]) <= 4 && std::abs(c.b - kSlate[2]) <= 4;
}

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
  bool Holds(const Rect& o) const {
    return x <= o.x && y <= o.y && o.x + o.width <= x + width && o.y + o.height <= y + height;
  }
};

bool Place(const DemoSession& run, const std::string& text, Rect* r) {
  return ReadPlace(run, text, &r->x, &r->y, &r->width, &r->height);
}

// The whisper box's back under its title line, above its lines (which stand at its foot), is the
// slate in every pixel: the world does not show through it. So is the items window's, right of its
// names, in its empty rows (where the rows stand listed).
TEST(DemoWindowBacksTest, TheWhisperBoxAndTheItemsWindowHideWhatLiesUnderThem) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    const DemoSession& run = size.session();
    ASSERT_TRUE(run.client.exited) << run.logText;
    Picture talk;
    ASSERT_TRUE(talk.Read(run.data.file("talk.png"))) << run.logText;
    Rect box;
    ASSERT_TRUE(Place(run, "Nerim demo: the whisper box stands at", &box)) << run.logText;
    const int x0 = box.x + 4, x1 = box.x + box.width - 4, y0 = box.y + kBoxTitle + 2, y1 = y0 + 8;
    EXPECT_EQ(talk.Count(x0, x1, y0, y1, IsSlate), (x1 - x0) * (y1 - y0)) << "the whisper box's back";

    Rect items;
    ASSERT_TRUE(Place(run, "Nerim demo: the items window stands at", &items)) << run.logText;
    if (items.width < 200) continue;  // a strip of icons: no empty row
    // One item is held in the talk picture: the rows under the second are empty.
    const int rowsTop = items.y + 22 + 34 * 2, rowsFoot = items.y + items.height - 4;
    const int left = items.x + items.width / 2, right = items.x + items.width - 4;
    ASSERT_GT(rowsFoot, rowsTop);
    EXPECT_EQ(talk.Count(left, right, rowsTop, rowsFoot, IsSlate), (right - left) * (rowsFoot - rowsTop))
        << "the items window's back";
  }
}

// The trade window opens clear of the items window, or over the whole of it.
TEST(DemoWindowBacksTest, TheTradeWindowOpensClearOfTheItemsWindowOrOverAllOfIt) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    const DemoSession& run = size.session();
    ASSERT_TRUE(run.client.exited) << run.logText;
    nerim::test::ExpectTradeClearOfTheItemsWindow(run);
  }
}

// The chat log, opened over the chat board, stands clear of the items window or over the whole of it:
// none of the items window's rows shows cut at the log's top.
TEST(DemoWindowBacksTest, TheChatLogOpensClearOfTheItemsWindowOrOverAllOfIt) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    const DemoSession& run = size.session();
    Rect items, log;
    ASSERT_TRUE(Place(run, "Nerim demo: the items window stands at", &items)) << run.logText;
    ASSERT_TRUE(Place(run, "Nerim demo: the chat log stands at", &log)) << run.logText;
    const bool apart = log.x + log.width <= items.x || items.x + items.width <= log.x ||
                       log.y + log.height <= items.y || items.y + items.height <= log.y;
    EXPECT_TRUE(apart || log.Holds(items))
        << "the chat log at (" << log.x << ", " << log.y << ") " << log.width << " x " << log.height
        << " over part of the items window at (" << items.x << ", " << items.y << ") " << items.width << " x "
        << items.height;
  }
}

// The chat log's close line stands on the log's title line, above its lines: whatever its top line
// holds, the close line covers none of it.
TEST(DemoWindowBacksTest, TheChatLogsCloseLineStandsAboveItsLines) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    const DemoSession& run = size.session();
    const int at = LineOf(run, "Nerim demo: the chat log stands at");
    ASSERT_GE(at, 0) << run.logText;
    Rect log, close;
    int lines = 0;
    ASSERT_TRUE(nerim::test::ReadLine(run, at, "stands at", "stands at (%d, %d) %d x %d, %d lines", &log.x,
                                      &log.y, &log.width, &log.height, &lines))
        << run.logText;
    ASSERT_TRUE(Place(run, "Nerim demo: the chat log's close line stands at", &close)) << run.logText;
    // The lines stand at the panel's foot, a line's step (the close line's height) each, over a margin.
    const int linesTop = log.y + log.height - 4 - lines * close.height;
    EXPECT_LE(close.y + close.height, linesTop);
    EXPECT_TRUE(log.Holds(close));
  }
}

}  // namespace demo_window_backs_test
