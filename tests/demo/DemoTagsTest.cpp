// The name tags in the input-script session's log: the demo draws the tags over the world's frame
// from the first frame with the main character in the world and names them once (the tails' line
// and where the main character's tag stands); the keeper's talking line, which the servers send two
// seconds into the game (again only to a player who comes near), shows as a bubble over the keeper.
// The servers' timeline sends that line before it removes the beaten wolf (at least three seconds
// into the game), and the input script watches the wolf fade out for 40 frames before it sees it come
// back: every frame is drawn, so the bubble has shown by then, however slow the machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DemoSession.h"

// Named after the file: the room's sources may be built as one.
namespace demo_tags_test {

using nerim::test::DemoSession;
using nerim::test::LastLineOf;
using nerim::test::LineOf;

TEST(DemoTagsTest, TheTagsAreDrawnFromTheMainCharactersArrivalAndNamedOnce) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  const std::string kDrawn = "Nerim demo: the name tags are drawn (TextTail: ";
  const int drawn = LineOf(run, kDrawn);
  ASSERT_GE(drawn, 0) << run.logText;
  EXPECT_EQ(drawn, LastLineOf(run, kDrawn)) << "named more than once\n" << run.logText;
  const int arrived = LineOf(run, "CNetworkActorManager::__AppendCharacterManagerActor(1000, Aylin)");
  ASSERT_GE(arrived, 0) << run.logText;
  EXPECT_GT(drawn, arrived) << run.logText;
  EXPECT_LT(drawn, LineOf(run, "Nerim demo: the picture of the world's frame")) << run.logText;

  // The tails' line: the characters' tags registered and shown; and where the main character's
  // stands, over the middle of the screen.
  const std::string& line = run.log[static_cast<size_t>(drawn)];
  size_t chat = 0, registered = 0, shown = 0;
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(
                line.c_str() + line.find("(TextTail: "),
                "(TextTail: ChatTail %zu, ChrTail (Map %zu, List %zu), ItemTail (Map 0, List 0), Pool %*u), "
                "Aylin's at (%d, %d)",
                &chat, &registered, &shown, &x, &y),
            5)
      << line;
  EXPECT_GE(shown, 1u) << line;
  EXPECT_GE(registered, shown) << line;
  EXPECT_NEAR(x, 320, 1) << line;
  EXPECT_GT(y, 0) << line;
  EXPECT_LT(y, 180) << "above the middle, where the camera looks at the main character\n" << line;
}

TEST(DemoTagsTest, TheKeepersBubbleShowsBeforeTheBeatenWolfComesBack) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  const int bubble = LineOf(run, "Nerim demo: the bubble of Bekci shows");
  const int back = LineOf(run, "Nerim demo: the input script sees 2001 announced again at");
  ASSERT_GE(back, 0) << run.logText;
  EXPECT_GE(bubble, 0) << run.logText;
  EXPECT_LT(bubble, back) << run.logText;
}

// The keeper says its line once as the game begins, and again only to a player who comes near it: in
// the whole game (over two minutes) its bubble shows twice at most, the second time once the player
// has gone to it to talk.
TEST(DemoTagsTest, TheKeeperSaysItsLineOnceAndAgainOnlyToThePlayerComeNear) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  std::vector<int> shows;
  for (int at = LineOf(run, "Nerim demo: the bubble of Bekci shows"); at >= 0;
       at = LineOf(run, "Nerim demo: the bubble of Bekci shows", at + 1))
    shows.push_back(at);
  ASSERT_GE(shows.size(), 1u) << run.logText;
  EXPECT_LE(shows.size(), 2u) << run.logText;
  if (shows.size() == 2)
    EXPECT_GT(shows[1], LineOf(run, "Nerim demo: the input script clicks Bekci")) << run.logText;
}

}  // namespace demo_tags_test
