// Servers that close the game connection in the game phase, a second after the client's arrival (its
// answer to the ping that follows the game's announcements, which it sends once it has read them
// all): however long the client took to get there, it is in the game with every character when the
// close comes. The client closes its own connection and tells its handler, once, with the game as it
// was; the demo's handler then goes offline (the game's characters go with it) and shows its board
// again, and the input script ends the run once the board has been drawn a while.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "DemoSession.h"

namespace {

using nerim::test::LastLineOf;
using nerim::test::LineOf;
using nerim::test::RequestOf;
using ::testing::HasSubstr;

TEST(DemoClosingSessionTest, ServersClosingTheGameSendTheClientBackToItsBoard) {
  const auto run =
      nerim::test::RunDemoSession({"--close-in-game", "1"}, 0, {{"NERIM_DEMO_INPUT_SCRIPT", "2"}});
  ASSERT_TRUE(run->serversStarted);
  ASSERT_TRUE(run->client.exited) << run->logText;
  EXPECT_EQ(run->client.exitCode, 0) << run->logText;
  EXPECT_EQ(run->serversExit, 0) << run->serversOutput;
  EXPECT_THAT(run->serversOutput,
              HasSubstr("in the game\nthe client answered in the game\nclosing the game connection\n"));
  const std::string all = ::testing::PrintToString(run->requests);
  const int enter = RequestOf(*run, "game 10 enter-game");
  ASSERT_GE(enter, 0) << all;
  EXPECT_GT(RequestOf(*run, "game 254 pong", enter), enter) << all;

  // The client's own reaction: in the game phase, its connection closed before the handler hears of
  // it, the game as it was (the main character, the three monsters, the keeper, the merchant and
  // Elif, who speaks in voice chat), and the handler told once.
  const int game = LineOf(*run, "## Network - Game Phase ##");
  const int closed = LineOf(*run, "Nerim demo: The connection was closed.", game);
  ASSERT_GE(game, 0) << run->logText;
  ASSERT_GT(closed, game) << run->logText;
  EXPECT_EQ(LastLineOf(*run, "Nerim demo: The connection was closed."), closed) << run->logText;
  const int reaction = LineOf(*run, "Nerim demo: the game connection is closed (", closed);
  ASSERT_GT(reaction, closed) << run->logText;
  EXPECT_EQ(run->log[static_cast<size_t>(reaction)],
            "Nerim demo: the game connection is closed (connected 0, the main character is there)");
  const int before = LineOf(*run, "Nerim demo: the game's characters: Actor: ", reaction);
  ASSERT_GT(before, reaction) << run->logText;
  EXPECT_THAT(run->log[static_cast<size_t>(before)], HasSubstr("Container - Live 7, Dead 0")) << run->logText;
  // Their name tags (in the list the frame draws, all in view but the merchant's, who stands by Baran's
  // auction south of the start, behind the camera), and Elif's shop standing north of the start.
  const int tagsBefore = LineOf(*run, "Nerim demo: the game's name tags: TextTail: ", before);
  ASSERT_GT(tagsBefore, before) << run->logText;
  EXPECT_THAT(run->log[static_cast<size_t>(tagsBefore)], HasSubstr("ChrTail (Map 7, List 6)"))
      << run->logText;
  EXPECT_GT(LineOf(*run, "Nerim demo: the game's shops standing: 5001", before), before) << run->logText;

  // Then the demo's handler leaves the game: every character of the game, not only the main one, goes
  // with it, and so do the ground items, the name tags and the shops; the board is drawn until the run
  // ends.
  const int gone = LineOf(*run, "Nerim demo: left the game, the main character is gone", before);
  const int after = LineOf(*run, "Nerim demo: the characters left: Actor: ", gone);
  const int board = LineOf(*run, "Nerim demo: the board was drawn 60 frames after the game, leaving", after);
  const int ended = LineOf(*run, "Nerim demo: the loop ended after", board);
  EXPECT_GT(gone, before) << run->logText;
  ASSERT_GT(after, gone) << run->logText;
  EXPECT_THAT(run->log[static_cast<size_t>(after)], HasSubstr("Container - Live 0, Dead 0")) << run->logText;
  // No ground item, no name tag (a character's, an item's or a talking line's), no shop entity left;
  // the shops' title boards go with them.
  for (const char* left :
       {"Nerim demo: the ground items left: Item: Inst 0,",
        "Nerim demo: the name tags left: TextTail: ChatTail 0, ChrTail (Map 0, List 0), ItemTail (Map 0, "
        "List 0)",
        "Nerim demo: the shops standing left: none", "Nerim demo: the title board of the shop 5001 goes"})
    EXPECT_GT(LineOf(*run, left, after), after) << left << "\n" << run->logText;
  EXPECT_GT(board, after) << run->logText;
  EXPECT_GT(ended, board) << run->logText;
  EXPECT_GE(LineOf(*run, "NERIM_CLIENT_EXIT code=0"), 0) << run->logText;
}

}  // namespace
