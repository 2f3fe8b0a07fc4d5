// The marks bench/demo_session.sh times the way into the world by, read from the input-script
// session's game log: each once, in the order a player goes through them, and the first world frame
// shown before the input script does anything in the world.
#include <gtest/gtest.h>

#include <string>

#include "DemoSession.h"

// Named after the file: the room's sources may be built as one.
namespace demo_into_world_test {

using nerim::test::DemoSession;
using nerim::test::LastLineOf;
using nerim::test::LineOf;

TEST(DemoIntoWorldTest, TheWayIntoTheWorldIsMarkedOnceAndInOrder) {
  const DemoSession& session = nerim::test::InputScriptSession();
  ASSERT_TRUE(session.serversStarted);
  const char* const kMarks[] = {"Nerim demo: the window is built", "chosen: entering the game",
                                "Nerim demo: In the game on", "Nerim demo: the first world frame is shown"};
  int previous = -1;
  for (const char* mark : kMarks) {
    const int line = LineOf(session, mark);
    ASSERT_GE(line, 0) << mark << " is not in the log:\n" << session.logText;
    EXPECT_EQ(line, LastLineOf(session, mark)) << mark << " is logged more than once";
    EXPECT_GT(line, previous) << mark << " comes too early";
    previous = line;
  }
  const int click = LineOf(session, "the input script clicks");
  ASSERT_GE(click, 0) << session.logText;
  EXPECT_LT(previous, click) << "the first world frame is marked after the input script played";
}

}  // namespace demo_into_world_test
