// The whole game (input script 3) at the client's own 1024x768, where Elif's shop stands off the screen
// when the merchant's shop is left: the character walks toward it with key 1's skill still holding it
// a moment. The walk clicks bare ground only, waits for the character to start, and reaches both
// stalls; the merchant, whose shop opens through the keeper's answer, is never clicked. The name tags
// stand clear where they must, and the items window stands whole on the screen, off the chat board and
// clear of the trade window. F shows the friends' and guild's lists with their states, each name
// readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "DemoItemsSight.h"
#include "DemoSession.h"
#include "Picture.h"

namespace demo_walk_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::RequestOf;

TEST(DemoWalkTest, TheWalkTowardTheStallsClicksOnlyBareGround) {
  // The steps' pictures in the data directory (the client's own, where its pictures must stand), of
  // which the chat board's echo's shows the items window.
  const std::unique_ptr<DemoSession> run = nerim::test::RunDemoSession(
      {}, 0, {{"NERIM_DEMO_INPUT_SCRIPT", "3"}, {"NERIM_DEMO_STEP_PICTURES", "."}}, 1024, 768);
  ASSERT_TRUE(run->serversStarted);
  ASSERT_TRUE(run->client.exited) << run->logText;
  EXPECT_EQ(run->client.exitCode, 0) << run->logText;
  const std::string all = ::testing::PrintToString(run->requests);

  // Each click the one it means: the merchant never, each stall once.
  EXPECT_EQ(RequestOf(*run, "game 26 on-click vid=3002"), -1) << all;
  for (const char* stall : {"game 84 offlineshop sub=30 click-entity vid=5001",
                            "game 84 offlineshop sub=30 click-entity vid=5002"}) {
    const int first = RequestOf(*run, stall);
    EXPECT_GE(first, 0) << stall << "\n" << all;
    EXPECT_EQ(RequestOf(*run, stall, first + 1), -1) << stall << "\n" << all;
  }

  // The walk is taken: Elif's shop is clicked after it, then Baran's auction, the story played.
  const int left = LineOf(*run, "Nerim demo: the input script sees the shop closed");
  const int walked = LineOf(*run, "Nerim demo: the input script walks toward Elif's shop", left);
  ASSERT_GT(walked, left) << run->logText;
  const int elif = LineOf(*run, "Nerim demo: the input script clicks Elif's shop (5001)", walked);
  ASSERT_GT(elif, walked) << run->logText;
  const int baran = LineOf(*run, "Nerim demo: the input script clicks Baran's auction (5002)", elif);
  ASSERT_GT(baran, elif) << run->logText;
  EXPECT_GT(LineOf(*run, "Nerim demo: the input script is played, leaving", baran), baran) << run->logText;
  EXPECT_EQ(LineOf(*run, "Nerim demo: the input script gives up"), -1) << run->logText;
  EXPECT_EQ(run->serversExit, 0) << run->serversOutput;

  // At this size too the keeper's bubble stands clear of the merchant's tag and of the main character's
  // while they talk, and the main character's tag of the wolf's and the stray dog's in the view from
  // the start (the tags' script names their overlaps).
  for (const char* pair :
       {"the keeper's bubble and the merchant's tag", "the main character's tag and the wolf's",
        "the stray dog's tag and the main character's", "the keeper's bubble and the main character's tag"}) {
    EXPECT_GE(LineOf(*run, std::string("Nerim demo: ") + pair + " both show"), 0) << pair << "\n"
                                                                                  << run->logText;
    EXPECT_EQ(LineOf(*run, std::string("Nerim demo: ") + pair + " overlap"), -1) << pair << "\n"
                                                                                 << run->logText;
  }

  // The items window stands whole on the screen, clear of the chat board, here as at 640x360.
  nerim::test::Picture talk;
  ASSERT_TRUE(talk.Read(run->data.file("talk.png"))) << run->logText;
  nerim::test::ExpectItemsWindowClearOfTheChatBoard(*run, talk);
  // Where the keeper stands in the middle as the trade opens, the trade window keeps off the items
  // window's title.
  nerim::test::ExpectTradeClearOfTheItemsWindow(*run);

  // F shows the lists as the game holds them: those in the game online, in green; Deniz, who is not,
  // offline, in a grey that reads on the board (the picture "lists.png"; each column's names sorted,
  // one a row under its title).
  const int lists = LineOf(*run, "Nerim demo: the input script presses F: the lists stand at");
  ASSERT_GE(lists, 0) << run->logText;
  const std::string& line = run->log[static_cast<size_t>(lists)];
  int x = 0, y = 0, width = 0, height = 0, row = 0, column = 0;
  const char* at = line.c_str() + line.find("stand at (");
  ASSERT_EQ(std::sscanf(at, "stand at (%d, %d) %d x %d, rows %d apart, columns %d", &x, &y, &width, &height,
                        &row, &column),
            6)
      << line;
  EXPECT_NE(line.find(": Friends: Baran online, Deniz offline, Elif online; "
                      "Guild: Baran online, Ceren online, Deniz offline"),
            std::string::npos)
      << line;
  nerim::test::Picture picture;
  ASSERT_TRUE(picture.Read(run->data.file("lists.png"))) << run->logText;
  const auto green = [](const nerim::test::Rgb& c) {
    return c.g >= 180 && c.g - c.r >= 60 && c.g - c.b >= 60;
  };
  const auto grey = [](const nerim::test::Rgb& c) {
    const int low = std::min({c.r, c.g, c.b}), high = std::max({c.r, c.g, c.b});
    return low >= 150 && high - low <= 30;
  };
  struct Name {
    int group, index;
    bool online;
  };
  // Baran, Deniz and Elif among the friends; Baran, Ceren and Deniz in the guild.
  const Name kNames[] = {{0, 1, true},  {0, 2, false}, {0, 3, true},
                         {1, 1, true}, {1, 2, true},  {1, 3, false}};
  for (const Name& name : kNames) {
    SCOPED_TRACE(std::to_string(name.group) + " " + std::to_string(name.index));
    const int x0 = x + 8 + name.group * column, y0 = y + 4 + name.index * row;
    const int greenInk = picture.Count(x0, x0 + column - 16, y0, y0 + row, green);
    const int greyInk = picture.Count(x0, x0 + column - 16, y0, y0 + row, grey);
    EXPECT_GE(name.online ? greenInk : greyInk, 15) << greenInk << " green, " << greyInk << " grey";
    EXPECT_EQ(name.online ? greyInk : greenInk, 0) << greenInk << " green, " << greyInk << " grey";
  }
}

}  // namespace demo_walk_test
