// Servers that close the game connection in the game phase: the client's handler hears it, goes
// offline (the game's characters go with it) and shows its board again; the run ends at its frame
// count as usual. The game lasts one second, so that most of the run's frames are the board's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "DemoSession.h"

namespace {

using nerim::test::LineOf;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(DemoClosingSessionTest, ServersClosingTheGameSendTheClientBackToItsBoard) {
  const auto run =
      nerim::test::RunDemoSession({"--close-in-game", "1"}, "300", 0, {{"NERIM_DEMO_INPUT_SCRIPT", "2"}});
  ASSERT_TRUE(run->serversStarted);
  ASSERT_TRUE(run->client.exited) << run->logText;
  EXPECT_EQ(run->client.exitCode, 0) << run->logText;
  EXPECT_EQ(run->serversExit, 0) << run->serversOutput;
  EXPECT_THAT(run->serversOutput, HasSubstr("in the game\nclosing the game connection\n"));
  const int game = LineOf(*run, "## Network - Game Phase ##");
  const int closed = LineOf(*run, "Nerim demo: The connection was closed.", game);
  const int gone = LineOf(*run, "Nerim demo: left the game, the main character is gone", closed);
  const int ended = LineOf(*run, "Nerim demo: the loop ended after 300 frames", gone);
  EXPECT_GE(game, 0) << run->logText;
  EXPECT_GT(closed, game) << run->logText;
  EXPECT_GT(gone, closed) << run->logText;
  EXPECT_GT(ended, gone) << run->logText;
  // Every character of the game, not only the main one, went with it.
  const int before = LineOf(*run, "Nerim demo: the game's characters: Actor: ", game);
  const int after = LineOf(*run, "Nerim demo: the characters left: Actor: ", before);
  ASSERT_GT(before, game) << run->logText;
  ASSERT_GT(after, before) << run->logText;
  EXPECT_THAT(run->log[static_cast<size_t>(before)], Not(HasSubstr("Live 0,"))) << run->logText;
  EXPECT_THAT(run->log[static_cast<size_t>(after)], HasSubstr("Container - Live 0, Dead 0")) << run->logText;
  EXPECT_GE(LineOf(*run, "NERIM_CLIENT_EXIT code=0"), 0) << run->logText;
}

}  // namespace
